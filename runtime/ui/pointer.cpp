// The mouse pointer the windows show, and the guard that keeps it busy.
#include "runtime/ui/ui.h"

namespace kova::ui {

namespace {
Pointer g_pointer = Pointer::Arrow;
}  // namespace

void set_pointer(Pointer pointer) {
  g_pointer = pointer;
  if (FrontEnd* f = front_end()) f->pointer_changed(pointer);
}

Pointer pointer() { return g_pointer; }

BusyPointer::BusyPointer() { set_pointer(Pointer::HourGlass); }

BusyPointer::~BusyPointer() { end(); }

void BusyPointer::end() {
  if (ended_) return;
  ended_ = true;
  set_pointer(Pointer::Arrow);
}

}  // namespace kova::ui
