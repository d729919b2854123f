// The main window's QMenuBar as a mirror of the window's menu in the menu
// model. The model owns every text, check mark and greying; choosing an
// item only posts its command (and puts back the model's check mark, which
// Qt would have toggled), opening a popup posts MSG_MENU_SELECT.
#pragma once

class KirutaMainWindow;

// Brings the window's menu bar up to date with the model when the model
// changed since the last call (menu_revision): texts, checks and greying in
// place, the whole bar rebuilt when items came or went.
void SyncMenuBar(KirutaMainWindow* window);
