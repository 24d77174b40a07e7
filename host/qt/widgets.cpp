// One Qt widget per control kind of the model, made and repainted from the control.
#include "host/qt/widgets.h"

#include <QCheckBox>
#include <cctype>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "host/qt/layout.h"
#include "runtime/os/os.h"

namespace kova::qt {

using ui::ControlKind;

namespace {

Qt::Alignment alignment_of(ui::Alignment a) {
  switch (a) {
    case ui::Alignment::Center:
      return Qt::AlignHCenter;
    case ui::Alignment::Right:
      return Qt::AlignRight;
    default:
      return Qt::AlignLeft;
  }
}

// Edits and lists take no input of their own: drops, input methods and
// context menus would change them behind the model's back.
void keep_input_with_the_model(QWidget* w) {
  w->setAcceptDrops(false);
  w->setAttribute(Qt::WA_InputMethodEnabled, false);
  w->setContextMenuPolicy(Qt::NoContextMenu);
}

QWidget* make_label(const ui::Control& c, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setAlignment(alignment_of(c.style.alignment) | Qt::AlignTop);
  return label;
}

void show_label(const ui::Control& c, QWidget* w) {
  auto* label = static_cast<QLabel*>(w);
  bool key = has_access_key(c.text());
  QString text = key ? with_access_key_underlined(c.text()) : without_access_key(c.text());
  if (label->text() == text) return;
  label->setTextFormat(key ? Qt::RichText : Qt::PlainText);
  label->setText(text);
}

QWidget* make_line_edit(const ui::Control& c, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  keep_input_with_the_model(edit);
  edit->setAlignment(alignment_of(c.style.alignment) | Qt::AlignVCenter);
  edit->setReadOnly(c.style.display_only);
  if (c.style.password) {
    edit->setEchoMode(QLineEdit::Password);
    // Stars, as the password fields of the time showed.
    edit->setStyleSheet("lineedit-password-character: 42");
  }
  // No maxLength: code may set a longer text than the limit; typing is limited by the model.
  return edit;
}

// "C:\Kova2001\..." or "\Kova2001\...": a path of the Windows form the tools name.
bool is_windows_path(const std::string& text) {
  return (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' && text[2] == '\\') ||
         (!text.empty() && text[0] == '\\');
}

void show_line_edit(const ui::Control& c, QWidget* w) {
  auto* edit = static_cast<QLineEdit*>(w);
  QString text = text_of(c.text());
  if (edit->text() != text) edit->setText(text);
  // The user sees the Windows path; the tooltip tells the folder that stands for it.
  QString tip = is_windows_path(c.text()) ? "On this machine: " + text_of(os::map_path(c.text())) : QString();
  if (edit->toolTip() != tip) edit->setToolTip(tip);
}

QWidget* make_text_edit(const ui::Control& c, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  keep_input_with_the_model(edit);
  edit->viewport()->setAcceptDrops(false);
  edit->setReadOnly(c.style.display_only);
  edit->setVerticalScrollBarPolicy(c.style.vscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return edit;
}

void show_text_edit(const ui::Control& c, QWidget* w) {
  auto* edit = static_cast<QPlainTextEdit*>(w);
  QString text = shown_text(c.text());
  if (edit->toPlainText() == text) return;
  edit->setPlainText(text);
  edit->moveCursor(QTextCursor::End);  // as a single-line edit leaves it
}

template <class List>
bool same_items(const List& shown, const std::vector<std::string>& items) {
  if (shown.size() != static_cast<qsizetype>(items.size())) return false;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (shown[i] != text_of(items[i])) return false;
  return true;
}

QStringList texts_of(const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& i : items) list << text_of(i);
  return list;
}

QWidget* make_drop_down(const ui::Control& c, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  keep_input_with_the_model(combo);
  combo->setEditable(false);
  // The design height is the height of the dropped-down list.
  int dropped = pixels_down(c.style.rect.height);
  combo->setFont(font_of(c.style.font));
  int item = combo->fontMetrics().height() + 2;
  combo->setMaxVisibleItems(std::max(1, (dropped - combo->sizeHint().height()) / item));
  return combo;
}

void show_drop_down(const ui::Control& c, QWidget* w) {
  auto* combo = static_cast<QComboBox*>(w);
  QSignalBlocker quiet(combo);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  if (!same_items(shown, c.items())) {
    combo->clear();
    combo->addItems(texts_of(c.items()));
  }
  if (combo->currentIndex() != c.selected_index() - 1) combo->setCurrentIndex(c.selected_index() - 1);
}

QWidget* make_list_box(const ui::Control& c, QWidget* parent) {
  auto* list = new QListWidget(parent);
  keep_input_with_the_model(list);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy(c.style.vscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

void show_list_box(const ui::Control& c, QWidget* w) {
  auto* list = static_cast<QListWidget*>(w);
  QSignalBlocker quiet(list);
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  if (!same_items(shown, c.items())) {
    // Runs add one line at a time: append it rather than rebuild the list.
    bool one_more = shown.size() + 1 == static_cast<qsizetype>(c.items().size()) &&
                    same_items(shown, {c.items().begin(), c.items().end() - 1});
    if (one_more) {
      list->addItem(text_of(c.items().back()));
    } else {
      list->clear();
      list->addItems(texts_of(c.items()));
    }
  }
  if (list->currentRow() != c.selected_index() - 1) {
    list->setCurrentRow(c.selected_index() - 1);
    if (c.selected_index() == 0) list->clearSelection();
  }
}

// Buttons draw their access key themselves; the model, not Qt, answers it.
template <class Button>
void show_button_text(const ui::Control& c, QWidget* w) {
  auto* button = static_cast<Button*>(w);
  QString text = text_of(c.text());
  if (button->text() == text) return;
  button->setText(text);
  button->setShortcut(QKeySequence());
}

// A Windows check box answers a click anywhere on it, not only on its text.
class CheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QWidget* make_check_box(const ui::Control&, QWidget* parent) { return new CheckBox(parent); }

void show_check_box(const ui::Control& c, QWidget* w) {
  show_button_text<QCheckBox>(c, w);
  auto* box = static_cast<QCheckBox*>(w);
  if (box->isChecked() != c.checked()) box->setChecked(c.checked());
}

QWidget* make_button(const ui::Control& c, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setAutoDefault(false);
  button->setDefault(c.style.default_button);
  return button;
}

void show_button(const ui::Control& c, QWidget* w) { show_button_text<QPushButton>(c, w); }

// As on Windows a frame takes no clicks: they reach what lies beneath it.
QWidget* make_group_box(const ui::Control&, QWidget* parent) {
  auto* box = new QGroupBox(parent);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  return box;
}

// A Windows group box: a plain frame whose line runs through the middle of
// its title, and no background of its own inside.
QString group_box_sheet(const ui::Control& c, const QFont& font) {
  int half_line = QFontMetrics(font).height() / 2;
  return QString(
             "QGroupBox { border: 1px solid #a0a0a0; border-radius: 0; margin-top: %1px; }"
             "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px;"
             " padding: 0 2px; color: %2; background-color: %3; }")
      .arg(half_line)
      .arg(color_of(c.style.text_color).name(), color_of(c.style.back_color).name());
}

void show_group_box(const ui::Control& c, QWidget* w) {
  auto* box = static_cast<QGroupBox*>(w);
  // QGroupBox would take the access key as a shortcut of its own.
  QString title = without_access_key(c.text());
  if (box->title() != title) box->setTitle(title);
  QString sheet = group_box_sheet(c, font_of(c.style.font));
  if (box->styleSheet() != sheet) box->setStyleSheet(sheet);
}

// A picture that cannot be read shows nothing, as the runtime does.
QWidget* make_picture(const ui::Control& c, QWidget* parent) {
  auto* picture = new QLabel(parent);
  picture->setScaledContents(true);
  if (!c.style.picture_file.empty()) {
    QPixmap pixmap(text_of(os::map_path(c.style.picture_file)));
    if (!pixmap.isNull()) picture->setPixmap(pixmap);
  }
  return picture;
}

QWidget* make_data_window(const ui::Control&, QWidget* parent) {
  auto* grid = new QTableWidget(parent);
  keep_input_with_the_model(grid);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return grid;
}

void show_nothing(const ui::Control&, QWidget*) {}

// Which palette roles carry the control's text and background colours.
struct Colours {
  std::vector<QPalette::ColorRole> text, back;
  bool fill;             // paints its own background
  bool greyed_when_off;  // the style greys the text when disabled
};

struct KindWidgets {
  ControlKind kind;
  QWidget* (*make)(const ui::Control&, QWidget*);
  void (*show)(const ui::Control&, QWidget*);
  bool focus;
  Colours colours;
};

const KindWidgets kKinds[] = {
    // Rich text (an underlined access key) is drawn in the Text role.
    {ControlKind::StaticText,
     make_label,
     show_label,
     false,
     {{QPalette::WindowText, QPalette::Text}, {QPalette::Window}, true, false}},
    {ControlKind::SingleLineEdit,
     make_line_edit,
     show_line_edit,
     true,
     {{QPalette::Text}, {QPalette::Base}, false, true}},
    {ControlKind::MultiLineEdit,
     make_text_edit,
     show_text_edit,
     true,
     {{QPalette::Text}, {QPalette::Base}, false, true}},
    {ControlKind::DropDownList,
     make_drop_down,
     show_drop_down,
     true,
     {{QPalette::Text, QPalette::ButtonText}, {QPalette::Base, QPalette::Button}, false, true}},
    {ControlKind::ListBox, make_list_box, show_list_box, true, {{QPalette::Text}, {QPalette::Base}, false, true}},
    // Buttons paint in the Button roles.
    {ControlKind::CheckBox,
     make_check_box,
     show_check_box,
     true,
     {{QPalette::WindowText, QPalette::ButtonText}, {QPalette::Window, QPalette::Button}, true, true}},
    {ControlKind::CommandButton, make_button, show_button, true, {{QPalette::ButtonText}, {}, false, true}},
    {ControlKind::GroupBox,
     make_group_box,
     show_group_box,
     false,
     {{QPalette::WindowText, QPalette::Text}, {}, false, false}},
    {ControlKind::Picture, make_picture, show_nothing, false, {{}, {}, false, false}},
    {ControlKind::DataWindow, make_data_window, show_nothing, true, {{}, {QPalette::Base}, false, true}},
};

const KindWidgets& widgets_of(ControlKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];
}

// Windows' grey text of disabled controls, readable on white and light grey.
const QColor kGreyText(128, 128, 128);

void apply_colours(const ui::Control& c, QWidget* w, const Colours& colours) {
  QPalette p = w->palette();
  for (auto role : colours.text) {
    p.setColor(QPalette::Active, role, color_of(c.style.text_color));
    p.setColor(QPalette::Inactive, role, color_of(c.style.text_color));
    p.setColor(QPalette::Disabled, role, colours.greyed_when_off ? kGreyText : color_of(c.style.text_color));
  }
  for (auto role : colours.back) p.setColor(role, color_of(c.style.back_color));
  if (p != w->palette()) w->setPalette(p);
  w->setAutoFillBackground(colours.fill);
}

QRect widget_rect(const ui::Control& c, QWidget* w) {
  QRect r = pixel_rect(c.style.rect);
  // A drop-down list shows closed at the height of one line.
  if (c.kind() == ControlKind::DropDownList) r.setHeight(std::min(r.height(), w->sizeHint().height()));
  return r;
}

}  // namespace

QWidget* make_widget(const ui::Control& c, QWidget* parent) {
  const KindWidgets& k = widgets_of(c.kind());
  QWidget* w = k.make(c, parent);
  w->setObjectName(text_of(c.name()));
  w->setFocusPolicy(k.focus ? Qt::ClickFocus : Qt::NoFocus);
  w->setFont(font_of(c.style.font));
  return w;
}

void refresh_widget(const ui::Control& c, QWidget* w) {
  const KindWidgets& k = widgets_of(c.kind());
  k.show(c, w);
  QRect r = widget_rect(c, w);
  QFont font = c.kind() == ControlKind::StaticText ? font_fitting(c.style.font, r.size(), without_access_key(c.text()))
                                                   : font_of(c.style.font);
  if (w->font() != font) w->setFont(font);
  apply_colours(c, w, k.colours);
  if (w->geometry() != r) w->setGeometry(r);
  if (w->isEnabled() != c.enabled()) w->setEnabled(c.enabled());
  if (w->isHidden() == c.visible()) w->setVisible(c.visible());
}

bool takes_focus(ControlKind kind) { return widgets_of(kind).focus; }

bool is_edit(ControlKind kind) { return kind == ControlKind::SingleLineEdit || kind == ControlKind::MultiLineEdit; }

QString shown_text(const std::string& model) { return text_of(model).replace("\r\n", "\n"); }

std::string model_text(const QString& shown, bool multi_line) {
  return utf8_of(multi_line ? QString(shown).replace("\n", "\r\n") : shown);
}

}  // namespace kova::qt
