// Typing into an edit widget as the model's user calls: text, selection and keys.
#include "host/qt/edit_input.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <algorithm>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace kova::qt {

EditState edit_state(const QWidget* edit) {
  EditState s;
  if (auto* line = qobject_cast<const QLineEdit*>(edit)) {
    s.text = line->text();
    if (line->hasSelectedText()) {
      s.start = line->selectionStart();
      s.end = s.start + static_cast<int>(line->selectedText().size());
    } else {
      s.start = s.end = line->cursorPosition();
    }
  } else if (auto* plain = qobject_cast<const QPlainTextEdit*>(edit)) {
    s.text = plain->toPlainText();
    QTextCursor c = plain->textCursor();
    s.start = c.selectionStart();
    s.end = c.selectionEnd();
  }
  return s;
}

void place_caret(QWidget* edit, int position) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    line->setCursorPosition(std::clamp(position, 0, static_cast<int>(line->text().size())));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
    QTextCursor c = plain->textCursor();
    c.setPosition(std::clamp(position, 0, static_cast<int>(plain->toPlainText().size())));
    plain->setTextCursor(c);
  }
}

int character_count(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

namespace {

bool is_navigation(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

// The text with the selection replaced by inserted, the caret after it.
EditAction replaced(const EditState& s, const QString& inserted) {
  EditAction a{EditAction::Kind::Replace};
  a.text = s.text.left(s.start) + inserted + s.text.mid(s.end);
  a.caret = s.start + static_cast<int>(inserted.size());
  return a;
}

// Characters as the model counts them: a line break of a multi-line edit is
// a Windows "\r\n", two characters.
int model_length(const QString& text, bool multi_line) {
  return character_count(text) + (multi_line ? static_cast<int>(text.count('\n')) : 0);
}

// The part of a paste that still fits, as an edit with a limit takes it; a
// single-line edit takes the first line only.
QString fitting(const EditState& s, QString inserted, const EditKind& kind) {
  if (!kind.multi_line) {
    qsizetype line_end = inserted.indexOf(QRegularExpression("[\r\n]"));
    if (line_end >= 0) inserted.truncate(line_end);
  }
  if (kind.limit <= 0) return inserted;
  const QString selection = s.text.mid(s.start, s.end - s.start);
  int room = kind.limit - (model_length(s.text, kind.multi_line) - model_length(selection, kind.multi_line));
  QString kept;
  for (char32_t ch : inserted.toStdU32String()) {
    QString one = QString::fromUcs4(&ch, 1);
    room -= model_length(one, kind.multi_line);
    if (room < 0) break;
    kept += one;
  }
  return kept;
}

EditAction typed(const EditState& s, const QString& characters, const EditKind& kind) {
  // At the end with no selection the model's own typing applies (limit included).
  if (s.at_end()) return {EditAction::Kind::Append, characters};
  QString inserted = fitting(s, characters, kind);
  if (inserted.size() < characters.size()) return {};  // over the limit: the key is refused
  return replaced(s, inserted);
}

EditAction deleted(const EditState& s, bool backwards) {
  if (s.start != s.end) return replaced(s, {});
  if (backwards) {
    if (s.at_end()) return {EditAction::Kind::Backspace};
    if (s.start == 0) return {};
    int from = s.start - 1;
    if (from > 0 && s.text[from].isLowSurrogate()) --from;
    return replaced({s.text, from, s.end}, {});
  }
  if (s.end >= s.text.size()) return {};
  int to = s.end + (s.text[s.end].isHighSurrogate() ? 2 : 1);
  return replaced({s.text, s.start, to}, {});
}

}  // namespace

EditAction edit_action(const EditState& s, const QKeyEvent& key, const EditKind& kind, const QString& clipboard) {
  const QString selection = s.text.mid(s.start, s.end - s.start);
  if (key.matches(QKeySequence::Paste)) return replaced(s, fitting(s, clipboard, kind));
  if (key.matches(QKeySequence::Cut)) {
    if (kind.password || s.start == s.end) return {};
    EditAction a = replaced(s, {});
    a.copied = selection;
    return a;
  }
  if (key.matches(QKeySequence::Copy)) {
    // A password never leaves its field.
    EditAction a{kind.password ? EditAction::Kind::Swallow : EditAction::Kind::PassToQt};
    return a;
  }
  if (key.matches(QKeySequence::SelectAll) || is_navigation(key)) return {EditAction::Kind::PassToQt};
  if (key.key() == Qt::Key_Backspace && !(key.modifiers() & Qt::ControlModifier)) return deleted(s, true);
  if (key.key() == Qt::Key_Delete && !(key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
    return deleted(s, false);
  if (kind.multi_line && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) return typed(s, "\n", kind);
  QString text = key.text();
  // Control alone makes a command; with Alt it is AltGr on Windows, which types.
  Qt::KeyboardModifiers m = key.modifiers();
  bool command = (m & Qt::MetaModifier) || ((m & Qt::ControlModifier) && !(m & Qt::AltModifier));
  bool printable = !text.isEmpty() && !command &&
                   std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
  if (printable) return typed(s, text, kind);
  return {};
}

}  // namespace kova::qt
