// Printing through Qt's print support. See qt_print.h.
#include "qt/qt_print.h"

#include <QAbstractPrintDialog>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "common/text.h"
#include "platform/backend.h"
#include "qt/dialog_view.h"
#include "qt/qt_window.h"

namespace {

// The printer and every choice made in its dialog, kept until shutdown so
// that the next print starts from them.
std::unique_ptr<QPrinter> printer;

// Describes the printer's current settings for a print script. Either output_file or printer_name
// is filled, depending on the output format; the other keeps its default.
PrintDialogState StateOf(const QPrinter& p, int32_t first) {
  PrintDialogState s;
  if (p.outputFormat() == QPrinter::PdfFormat) s.output_file = p.outputFileName().toStdString();
  else s.printer_name = p.printerName().toStdString();
  s.copies = p.copyCount();
  s.landscape = p.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
  s.first = first;
  return s;
}

// Falls back to the main window when the owner is no dialog or is NO_WINDOW. The result may be
// null, in which case the print dialog becomes application modal.
QWidget* OwnerOf(WindowId owner) {
  if (QWidget* d = QtDialogWidget(owner)) return d;
  return QtMainWindowWidget(owner != NO_WINDOW ? owner : GetMainWindow());
}

// The user's answer in Qt's print dialog (written into the printer on OK).
int AskUser(WindowId owner) {
  QWidget* parent = OwnerOf(owner);
  // Guarded, because the parent may be destroyed while the modal loop runs and takes the dialog
  // with it.
  QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), parent);
  // The whole picture is printed: no page range, no selection.
  dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                     QAbstractPrintDialog::PrintCollateCopies);
  dialog->setFont(QtUiFont());
  dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  int done = 0;
  auto finish = [&done] {
    done = 1;
    PostWindowMessage(NO_WINDOW, MSG_NONE);  // wakes the modal loop's wait
  };
  QObject::connect(dialog.data(), &QDialog::finished, finish);
  QObject::connect(dialog.data(), &QObject::destroyed, finish);
  dialog->open();
  const int completed = RunModalLoop(&done);
  // A dialog that went with its owner counts as a cancelled print.
  if (!dialog) return 0;
  // Disconnected before the delete, whose destroyed signal would otherwise run finish again and
  // post a needless message.
  QObject::disconnect(dialog.data(), nullptr, nullptr, nullptr);
  const int accepted = completed && dialog->result() == QDialog::Accepted;
  delete dialog.data();
  return accepted;
}

}  // namespace

// Rounds the primary screen's logical resolution; with no screen, or a result of 0 or less, it
// answers 96.
int32_t QtScreenDpi() {
  QScreen* s = QGuiApplication::primaryScreen();
  const int dpi = s ? static_cast<int>(std::lround(s->logicalDotsPerInchX())) : 0;
  return dpi > 0 ? dpi : 96;
}

int32_t QtPrintPicture(WindowId owner, std::string_view cp932_document, const uint32_t* pixels, int32_t stride,
                       int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return PRINT_CANNOT_START;
  int32_t first = 0;
  // The printer outlives a cancelled print, so first is 1 only for the call that creates it.
  if (!printer) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without a CUPS queue, Qt's PDF output is the printer.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QDir::current().absoluteFilePath(QString::fromLatin1("KIRUTA2000.pdf")));
    }
    printer->setPageOrientation(QPageLayout::Landscape);
    first = 1;
  }
  PrintResponder script;
  // A pending script answers in place of the dialog. An empty output_file or a copy count of 0 or
  // less leaves the printer's setting as it was.
  if (TakePrintScript(&script)) {
    const PrintDialogAnswer a = script(StateOf(*printer, first));
    if (!a.accept) return PRINT_CANCELLED;
    if (!a.output_file.empty()) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(a.output_file));
    }
    if (a.copies > 0) printer->setCopyCount(a.copies);
  } else if (!AskUser(owner)) {
    return PRINT_CANCELLED;
  }
  printer->setDocName(QString::fromStdString(Cp932ToUtf8(cp932_document)));
  int32_t page_width = 0, page_height = 0;
  PrintedPictureSize(width, height, printer->resolution(), QtScreenDpi(), &page_width, &page_height);
  // Wraps the caller's pixels without copying them, so they must stay valid until painting ends.
  // The stride counts pixels and QImage wants bytes: 1024 becomes 4096.
  const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, stride * 4, QImage::Format_RGB32);
  QPainter painter;
  if (!painter.begin(printer.get())) return PRINT_CANNOT_START;
  // A printer that makes the copies itself gets one page; else one per copy.
  const int pages = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
  for (int i = 0; i < pages; ++i) {
    // A new page is begun only between copies: 3 pages take 2 calls, and no blank page trails.
    if (i > 0 && !printer->newPage()) {
      painter.end();
      return PRINT_CANNOT_START;
    }
    painter.drawImage(QRect(0, 0, page_width, page_height), image);
  }
  return painter.end() ? PRINT_DONE : PRINT_CANNOT_START;
}

// StopQtBackend calls this before it destroys the QApplication. A later print would make a new
// printer, landscape again and with first set to 1.
void QtFreePrinter() { printer.reset(); }
