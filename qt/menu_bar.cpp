// The menu bar mirror: one QAction per model item, found again by (menu,
// position); the shape (which items exist where) decides between updating
// in place and rebuilding.
#include "qt/menu_bar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <vector>

#include "common/text.h"
#include "platform/menu_model.h"
#include "qt/qt_window.h"

namespace {

struct ShapeRow {
  MenuHandle menu;
  int32_t position;
  int32_t id;
  int32_t separator;
  MenuHandle submenu;
  bool operator==(const ShapeRow&) const = default;
};

struct MirrorEntry {
  MenuHandle menu;
  int32_t position;
  QPointer<QAction> action;
};

struct Mirror {
  KirutaMainWindow* window = nullptr;
  MenuHandle bar = NO_MENU;
  uint64_t revision = 0;
  bool built = false;
  std::vector<ShapeRow> shape;
  std::vector<MirrorEntry> entries;
  std::vector<QPointer<QMenu>> menus;
};
Mirror mirror;

QString FromCp932(const std::string& text) { return QString::fromStdString(Cp932ToUtf8(text)); }

void CollectShape(MenuHandle menu, int depth, std::vector<ShapeRow>* out) {
  if (depth > 16) return;
  const int32_t n = GetMenuItemCount(menu);
  for (int32_t i = 0; i < n; ++i) {
    const MenuItem* it = GetMenuItemAt(menu, i);
    if (!it) continue;
    out->push_back(ShapeRow{menu, i, it->id, it->separator, it->submenu});
    if (it->submenu != NO_MENU) CollectShape(it->submenu, depth + 1, out);
  }
}

// The model's state onto one action: text, greying, check mark. Only
// checked items are checkable, so an unchecked item shows no empty box.
void ApplyItem(QAction* action, const MenuItem& it) {
  action->setText(FromCp932(it.text));
  action->setEnabled(!it.greyed);
  if (it.submenu != NO_MENU || it.separator) return;
  action->setCheckable(it.checked != 0);
  action->setChecked(it.checked != 0);
}

void AddItems(QWidget* target, MenuHandle menu, WindowId window, int depth) {
  if (depth > 16) return;
  const int32_t n = GetMenuItemCount(menu);
  for (int32_t i = 0; i < n; ++i) {
    const MenuItem* it = GetMenuItemAt(menu, i);
    if (!it) continue;
    QAction* action = nullptr;
    if (it->separator) {
      action = new QAction(target);
      action->setSeparator(true);
      target->addAction(action);
    } else if (it->submenu != NO_MENU) {
      QMenu* sub = new QMenu(target);
      mirror.menus.emplace_back(sub);
      QObject::connect(sub, &QMenu::aboutToShow, [window] {
        if (window != NO_WINDOW) PostInputMessage(window, MSG_MENU_SELECT);
      });
      action = sub->menuAction();
      target->addAction(action);
      AddItems(sub, it->submenu, window, depth + 1);
    } else {
      action = new QAction(target);
      const int32_t id = it->id;
      QPointer<QAction> self(action);
      QObject::connect(action, &QAction::triggered, [window, id, menu, i, self] {
        // The model decides the check mark; the command may change it.
        if (self) {
          const MenuItem* now = GetMenuItemAt(menu, i);
          self->setChecked(now && now->checked);
        }
        if (window != NO_WINDOW && id != 0) PostInputMessage(window, MSG_COMMAND, static_cast<uint64_t>(id), 0);
      });
      target->addAction(action);
    }
    ApplyItem(action, *it);
    mirror.entries.push_back(MirrorEntry{menu, i, action});
  }
}

void Rebuild(KirutaMainWindow* window, MenuHandle bar) {
  QMenuBar* qbar = window->menuBar();
  qbar->setNativeMenuBar(false);
  qbar->clear();
  // An open popup may be what is being replaced: it goes once control is
  // back in the event loop.
  for (QPointer<QMenu>& m : mirror.menus)
    if (m) m->deleteLater();
  mirror.menus.clear();
  mirror.entries.clear();
  if (bar != NO_MENU) AddItems(qbar, bar, window->window_id, 0);
  qbar->setVisible(bar != NO_MENU);
}

}  // namespace

void SyncMenuBar(KirutaMainWindow* window) {
  if (!window) return;
  const MenuHandle bar = GetWindowMenuBar(window->window_id);
  if (mirror.built && mirror.window == window && mirror.bar == bar && mirror.revision == menu_revision) return;
  std::vector<ShapeRow> shape;
  if (bar != NO_MENU) CollectShape(bar, 0, &shape);
  if (!mirror.built || mirror.window != window || mirror.bar != bar || shape != mirror.shape) {
    Rebuild(window, bar);
  } else {
    for (MirrorEntry& e : mirror.entries) {
      const MenuItem* it = GetMenuItemAt(e.menu, e.position);
      if (it && e.action) ApplyItem(e.action, *it);
    }
  }
  mirror.window = window;
  mirror.bar = bar;
  mirror.shape = std::move(shape);
  mirror.revision = menu_revision;
  mirror.built = true;
}
