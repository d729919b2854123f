// The NC-output entries of the run hooks: what an optimisation run writes
// besides cutting.
#include "app/nc_output_hooks.h"

#include "app/run_control.h"
#include "nc/nc_output.h"

namespace {

// The run measures the step; the output wants the cut area (the volume
// rate) and, for the binary load under V-VALUE TORQUE, the weighted rate.
void RecordStep(int32_t in_material, int32_t step, double volume_rate, double torque_rate) {
  output_step_area = volume_rate;
  output_step_weighted_area = torque_rate;
  RecordOutputStep(in_material, step, 1);
}

}  // namespace

void InstallNcOutputHooks() {
  run_hooks.open_nc_output_files = OpenNcOutputFiles;
  run_hooks.write_nc_preamble = WriteNcPreamble;
  run_hooks.record_output_step = RecordStep;
  run_hooks.flush_opt_nc = FlushOptNc;
  run_hooks.write_opt_nc_text = WriteOptNcText;
  run_hooks.write_cutting_data_text = WriteCutDataText;
  run_hooks.close_nc_output_files = CloseNcOutputFiles;
}
