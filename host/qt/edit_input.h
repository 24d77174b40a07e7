#pragma once
// Typing into an edit goes through the model: the model's text is the truth
// and its key-down event runs before a key takes effect. This decides what a
// key pressed in an edit widget does to the model's text; the widget never
// edits its own text.
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace kova::qt {

// The widget's text with the selection [start, end); start == end is the caret.
struct EditState {
  QString text;
  int start = 0, end = 0;
  bool at_end() const { return start == end && end == text.size(); }
};
EditState edit_state(const QWidget* edit);
void place_caret(QWidget* edit, int position);

struct EditKind {
  bool multi_line = false;
  bool password = false;
  int limit = 0;  // characters, 0 = none
};

struct EditAction {
  enum class Kind {
    PassToQt,   // moves the caret or selection, copies: Qt does it, the text stays
    Swallow,    // no effect on the text (undo, a character over the limit)
    Append,     // characters typed at the end: the model inserts them one by one
    Backspace,  // backspace at the end
    Replace,    // any other change: the whole new text
  } kind = Kind::Swallow;
  QString characters = {};  // Append
  QString text = {};        // Replace
  int caret = 0;            // Replace: where the caret goes after it
  QString copied = {};      // put on the clipboard (copy, cut)
};

// What the key does, given the clipboard's text for a paste.
EditAction edit_action(const EditState& state, const QKeyEvent& key, const EditKind& kind, const QString& clipboard);

// Characters as the model counts them (code points, not UTF-16 units).
int character_count(const QString& text);

}  // namespace kova::qt
