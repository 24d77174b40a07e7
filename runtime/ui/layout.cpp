// Creating a window's controls from its layout table, and binding the
// window's members to them by name.
#include "runtime/ui/layout.h"

#include <algorithm>

namespace kova::ui {

namespace {

void apply(Control& c, const ControlDesign& d) {
  auto has = [&](DesignFlag f) { return (d.flags & f) != 0; };
  c.with_text(d.text)
      .at(d.rect.x, d.rect.y, d.rect.width, d.rect.height)
      .with_tab_order(d.tab_order)
      .with_limit(d.limit)
      .with_font(d.font.face, d.font.points, d.font.weight, d.font.italic)
      .with_colors(d.text_color, d.back_color)
      .with_alignment(d.alignment)
      .labels(d.labels)
      .with_picture(d.picture)
      .ticked(has(kTicked));
  c.style.password = has(kPassword);
  c.style.display_only = has(kDisplayOnly);
  c.style.vscroll = has(kVScroll);
  c.style.default_button = has(kDefaultButton);
  c.style.on_top = has(kOnTop);
  // Sorted before the items go in, so that they go in sorted.
  c.as_sorted(has(kSorted));
  if (has(kDisabled)) c.disabled();
  if (has(kHidden)) c.hidden();
  c.with_items(d.items);
}

}  // namespace

Window::Window(std::string name, std::span<const ControlDesign> layout) : Window(std::move(name)) {
  for (const ControlDesign& d : layout) {
    if (*d.name == '\0') throw LayoutError(name_ + ": a control of the layout has no name");
    // Names are found without regard to case, so two that differ only in case are one name.
    if (find(d.name)) throw LayoutError(name_ + ": the layout names " + d.name + " twice");
    apply(add(d.name, d.kind), d);
  }
  for (const ControlDesign& d : layout)
    if (*d.labels != '\0' && !find(d.labels))
      throw LayoutError(name_ + ": " + d.name + " labels " + d.labels + ", which the layout lacks");
}

Control& Window::bind(const std::string& name) {
  auto same = [&](const std::unique_ptr<Control>& c) { return c->name() == name; };
  auto it = std::find_if(controls_.begin(), controls_.end(), same);
  if (it == controls_.end()) throw LayoutError(name_ + " has no control " + name + " to bind");
  if (std::find(bound_.begin(), bound_.end(), it->get()) != bound_.end())
    throw LayoutError(name_ + ": " + name + " is bound twice");
  bound_.push_back(it->get());
  return **it;
}

}  // namespace kova::ui
