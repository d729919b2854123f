// Key state: a table of virtual keys with "down now" and "pressed since last
// asked". The back end writes it from its key events; the run loops poll it
// (abort and pause keys, Shift, Ctrl, Tab). Keys are Windows virtual-key
// numbers because the settings file stores them ("STOP KEY", "ESCAPE KEY").
#pragma once

#include <cstdint>

enum VirtualKey : int32_t {
  KEY_LBUTTON = 0x01,
  KEY_RBUTTON = 0x02,
  KEY_CANCEL = 0x03,  // Break
  KEY_MBUTTON = 0x04,
  KEY_BACK = 0x08,
  KEY_TAB = 0x09,
  KEY_RETURN = 0x0D,
  KEY_SHIFT = 0x10,
  KEY_CONTROL = 0x11,
  KEY_MENU = 0x12,  // Alt
  KEY_PAUSE = 0x13,
  KEY_ESCAPE = 0x1B,
  KEY_SPACE = 0x20,
  KEY_PRIOR = 0x21,
  KEY_NEXT = 0x22,
  KEY_END = 0x23,
  KEY_HOME = 0x24,
  KEY_LEFT = 0x25,
  KEY_UP = 0x26,
  KEY_RIGHT = 0x27,
  KEY_DOWN = 0x28,
  KEY_INSERT = 0x2D,
  KEY_DELETE = 0x2E,
  KEY_0 = 0x30,  // '0'..'9' are 0x30..0x39
  KEY_A = 0x41,  // 'A'..'Z' are 0x41..0x5A
  KEY_NUMPAD0 = 0x60,
  KEY_MULTIPLY = 0x6A,
  KEY_ADD = 0x6B,
  KEY_SUBTRACT = 0x6D,
  KEY_DECIMAL = 0x6E,
  KEY_DIVIDE = 0x6F,
  KEY_F1 = 0x70,  // F1..F12 are 0x70..0x7B
  KEY_F12 = 0x7B,
  KEY_LSHIFT = 0xA0,
  KEY_RSHIFT = 0xA1,
  KEY_LCONTROL = 0xA2,
  KEY_RCONTROL = 0xA3,
  KEY_LMENU = 0xA4,
  KEY_RMENU = 0xA5,
  KEY_OEM_PLUS = 0xBB,
  KEY_OEM_COMMA = 0xBC,
  KEY_OEM_MINUS = 0xBD,
  KEY_OEM_PERIOD = 0xBE,
  KEY_OEM_2 = 0xBF,  // '/' and '?'
  KEY_OEM_3 = 0xC0,  // the at sign on every layout (the back ends map it so)
};

constexpr int32_t KEY_TABLE_SIZE = 256;

// Back end: a key went down (down = 1) or up (down = 0). Going down sets the
// "pressed" latch. The left/right Shift, Ctrl and Alt keys also drive the
// generic KEY_SHIFT, KEY_CONTROL and KEY_MENU entries.
void SetKeyState(int32_t vk, int32_t down);

// 1 while the key is held.
int IsKeyDown(int32_t vk);
// 1 when the key went down since the last time this key was asked; clears the latch.
int WasKeyPressed(int32_t vk);
// The asynchronous Windows form of the state: 0x8000 when down, | 1 when
// pressed since last asked (the latch is cleared).
int32_t GetAsyncKeyBits(int32_t vk);

// All keys up, all latches clear (tests, and when the window loses the focus).
void ResetKeyState();
