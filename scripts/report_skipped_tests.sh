#!/usr/bin/env bash
# Lists the tests that did not run (skipped or disabled) in a CTest JUnit
# file, each with why: the skip message and the first lines of the test's
# own output. Exits 1 when there are any and KIRUTA_FAIL_ON_SKIP is 1 (CI
# provides for every test, so a skip there is a failure), else 0; 2 when the
# file is missing.
# Usage: report_skipped_tests.sh CTEST_JUNIT.xml
set -uo pipefail
junit=${1:?usage: $0 CTEST_JUNIT.xml}
if [[ ! -f $junit ]]; then
  echo "$0: $junit is missing" >&2
  exit 2
fi
report=$(awk '
  function unxml(s) { gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    status = $0; sub(/.*status="/, "", status); sub(/".*/, "", status)
    skipped = (status == "notrun" || status == "disabled"); out = 0
    if (skipped) printf "%s (%s)\n", unxml(name), status
    next
  }
  skipped && /<skipped message="/ { m = $0; sub(/.*<skipped message="/, "", m); sub(/".*/, "", m); printf "    %s\n", unxml(m); next }
  skipped && /<system-out>/ { out = 1; n = 0; sub(/.*<system-out>/, "") }
  skipped && out {
    done = sub(/<\/system-out>.*/, "")
    if ($0 != "") text[n++] = unxml($0)
    if (done) {
      out = 0
      # A GoogleTest skip: its "file:line: Skipped" and the message after it.
      shown = 0
      for (i = 0; i < n; ++i)
        if (text[i] ~ /: Skipped$/)
          for (k = i; k < n && k < i + 6 && text[k] !~ /^\[  SKIPPED \]/; ++k) { printf "    | %s\n", text[k]; shown = 1 }
      for (i = 0; !shown && i < n && i < 6; ++i) printf "    | %s\n", text[i]
    }
  }
  /<\/testcase>/ { skipped = 0 }
' "$junit")
if [[ -z $report ]]; then
  exit 0
fi
count=$(grep -c '^[^ ]' <<<"$report")
echo "== $count test(s) did not run =="
echo "$report"
if [[ ${KIRUTA_FAIL_ON_SKIP:-0} == 1 ]]; then
  echo "tests were skipped: every test must run here (install what they need with scripts/install_deps.sh)"
  exit 1
fi
exit 0
