// The export window's layout and handlers: year, block and format, then the run.
#include "fmtexport/w_cnvrtdb.h"

#include <charconv>

#include "fmtexport/export_lists.h"
#include "fmtexport/export_run.h"
#include "frame/frame.h"
#include "frame/texts.h"
#include "runtime/ui/layout.h"

namespace kova::fmtexport {

namespace {

const char* const kTitle = "Export data to other formats";

std::vector<std::string> format_items() {
  std::vector<std::string> items;
  for (const auto& f : export_formats()) items.push_back(f.item);
  return items;
}

// The number at the start of a format item: "1 - ..." gives 1, "10 - ..." 10.
short leading_number(const std::string& item) {
  std::string head = frame::trim(item.substr(0, 2));
  short n = 0;
  if (std::from_chars(head.data(), head.data() + head.size(), n).ec != std::errc()) return 0;
  return n;
}

using enum ui::ControlKind;
using ui::Alignment;

// Created in this order, which is also the stacking order: the frame and the
// picture come last and lie behind everything they frame.
// clang-format off
const ui::ControlDesign kLayout[] = {
    {.name = "cbx_suppvar", .kind = CheckBox, .text = "Supplementary Variables (Seperate Page)",
     .rect = {115, 917, 1034, 81}},
    {.name = "cbx_enrbycaste", .kind = CheckBox, .text = "Enrolment by Age by Caste (All Caste)",
     .rect = {115, 813, 933, 81}},
    {.name = "st_6a", .kind = StaticText, .text = "Build 15.12.2010", .rect = {78, 53, 435, 65},
     .flags = ui::kOnTop | ui::kDisabled, .font = {"Arial", 8}, .text_color = ui::kYellow,
     .back_color = ui::kMaroon, .alignment = Alignment::Right},
    {.name = "st_8", .kind = StaticText, .text = "All / Selected Block (s)", .rect = {115, 1105, 581, 57},
     .labels = "ddlb_blk"},
    {.name = "ddlb_blk", .kind = DropDownList, .rect = {115, 1173, 1290, 813}, .tab_order = 20,
     .flags = ui::kVScroll | ui::kSorted},
    {.name = "st_7", .kind = StaticText, .text = "Errors in exporting tables ...", .rect = {1825, 309, 609, 53},
     .labels = "lb_tbls"},
    {.name = "st_6", .kind = StaticText, .text = "&Academic year", .rect = {1029, 629, 339, 53},
     .labels = "ddlb_year"},
    {.name = "st_3", .kind = StaticText, .text = "( other formats )", .rect = {2090, 153, 357, 53}},
    {.name = "ddlb_year", .kind = DropDownList, .rect = {993, 689, 412, 501}, .tab_order = 30,
     .flags = ui::kVScroll},
    {.name = "lb_tbls", .kind = ListBox, .rect = {1509, 385, 1235, 1013}, .tab_order = 50, .flags = ui::kVScroll},
    {.name = "st_tottime", .kind = StaticText, .text = "Total Time: ", .rect = {2241, 1433, 503, 53},
     .alignment = Alignment::Center},
    {.name = "st_fname", .kind = StaticText, .text = "Saving as: ", .rect = {106, 1413, 2003, 117}},
    // Live scrolling is a matter of the real front end; the headless one has none.
    {.name = "dw_1", .kind = DataWindow, .rect = {115, 57, 791, 221}, .flags = ui::kHidden | ui::kDisabled},
    // Its items are the formats' (export_lists.h), added by the constructor.
    {.name = "ddlb_1", .kind = DropDownList, .rect = {115, 453, 1290, 633}, .tab_order = 10, .flags = ui::kVScroll},
    {.name = "st_mess", .kind = StaticText, .rect = {1390, 789, 718, 77}, .alignment = Alignment::Right},
    {.name = "st_5", .kind = StaticText, .rect = {115, 793, 1107, 73}},
    {.name = "sle_log", .kind = SingleLineEdit, .text = "C:\\Kova2001\\KovaAsst\\Export", .rect = {115, 689, 695, 93},
     .flags = ui::kDisplayOnly},
    {.name = "st_4", .kind = StaticText, .text = "&Destination directory", .rect = {115, 629, 581, 53},
     .labels = "sle_log"},
    {.name = "st_1", .kind = StaticText, .text = "&Formats available", .rect = {115, 393, 444, 53},
     .labels = "ddlb_1"},
    {.name = "st_2", .kind = StaticText, .text = "Kova 2010", .rect = {1733, 213, 1070, 65}, .font = {"Arial", 8},
     .text_color = ui::kYellow, .back_color = ui::kRed, .alignment = Alignment::Right},
    {.name = "st_1a", .kind = StaticText, .text = "Export data", .rect = {1724, 37, 1093, 125},
     .font = {"Times New Roman", 20, 700, true}, .alignment = Alignment::Right},
    {.name = "cb_ok", .kind = CommandButton, .text = "Ok", .rect = {2556, 1621, 247, 109}, .tab_order = 40,
     .flags = ui::kDisabled | ui::kDefaultButton},
    {.name = "cb_cancel", .kind = CommandButton, .text = "Exit", .rect = {78, 1621, 247, 109}, .tab_order = 60},
    {.name = "gb_ts", .kind = GroupBox, .text = "Export settings...", .rect = {78, 305, 2725, 1237}},
    {.name = "p_1", .kind = Picture, .rect = {0, 1153, 2913, 665}, .picture = "c:\\kova2001\\kova2010.bmp"},
};
// clang-format on

}  // namespace

w_cnvrtdb::w_cnvrtdb()
    : ui::Window("w_cnvrtdb", kLayout),
      cbx_suppvar(bind("cbx_suppvar")),
      cbx_enrbycaste(bind("cbx_enrbycaste")),
      ddlb_blk(bind("ddlb_blk")),
      ddlb_year(bind("ddlb_year")),
      lb_tbls(bind("lb_tbls")),
      st_tottime(bind("st_tottime")),
      st_fname(bind("st_fname")),
      ddlb_1(bind("ddlb_1")),
      cb_ok(bind("cb_ok")),
      cb_cancel(bind("cb_cancel")) {
  ddlb_1.with_items(format_items());
  set_title("Export data ( other formats )");
  style.rect = {0, 0, 2926, 1917};
  style.back_color = ui::kWhite;

  on("open", [this](const ui::Event&) { open(); });
  on("ue_postopen", [this](const ui::Event&) { ue_postopen(); });
  on("ue_convert_dbf", [this](const ui::Event&) { ue_convert_dbf(); });
  // An older form of the run, which nothing in the window starts: whoever
  // raises it gets today's run of the window's choices.
  on("ue_convert", [this](const ui::Event&) { ue_convert(); });
  ddlb_year.on("selectionchanged", [this](const ui::Event&) { ddlb_year_selectionchanged(); });
  ddlb_1.on("selectionchanged", [this](const ui::Event&) { ddlb_1_selectionchanged(); });
  cb_ok.on("clicked", [this](const ui::Event&) { cb_ok_clicked(); });
  cb_cancel.on("clicked", [this](const ui::Event&) { close(); });
}

void w_cnvrtdb::open() {
  frame::f_center_screen(*this);
  post_event("Ue_PostOpen");
}

void w_cnvrtdb::ue_postopen() {
  auto& tran = frame::tran_orcl();
  for (const auto& year : academic_years(tran)) ddlb_year.add_item(year);
  recreate_enrolment_view(tran);
}

void w_cnvrtdb::ddlb_year_selectionchanged() {
  std::string tyear = frame::trim(ddlb_year.text());
  if (tyear.empty()) {
    ui::message_box(kTitle, "Academic year not selected.");
    ddlb_year.set_focus();
    return;
  }
  ddlb_blk.reset();
  for (const auto& item : block_items(frame::tran_orcl(), tyear)) ddlb_blk.add_item(item);
  ddlb_blk.add_item(kAllBlocksItem);
  ddlb_blk.select_item(1);
  ddlb_blk.set_focus();
  cb_ok.set_enabled(true);
}

void w_cnvrtdb::ddlb_1_selectionchanged() {
  ifmtno = leading_number(ddlb_1.text());
  if (ifmtno == 0) ddlb_1.set_focus();
}

// The run expects a year and a format (the "Ok" handler makes sure of both);
// without them there is nothing to run.
void w_cnvrtdb::ue_convert() {
  if (ifmtno < 1 || static_cast<std::size_t>(ifmtno) > export_formats().size() || frame::trim(ddlb_year.text()).empty())
    return;
  ue_convert_dbf();
}

void w_cnvrtdb::cb_ok_clicked() {
  if (ifmtno == 0) {
    ui::message_box(kTitle, "Select a format to which you want to export the data.");
    return;
  }
  if (ui::question_box(kTitle, "Are You sure to export data into selected format ?", 1) != 1) return;
  ui::BusyPointer busy;
  lb_tbls.reset();
  st_tottime.set_text("Total Time: ");
  st_fname.set_text("Saving as: ");
  cb_ok.set_enabled(false);
  cb_cancel.set_enabled(false);
  // However the run ends, even by a runtime error, the buttons come back:
  // a window left without them could not even be closed. Done on each path,
  // not by a destructor, as enabling tells the front end, which may fail.
  const auto enable_buttons = [this] {
    cb_ok.set_enabled(true);
    cb_cancel.set_enabled(true);
  };
  try {
    trigger_event("Ue_Convert_Dbf");
  } catch (...) {
    enable_buttons();
    throw;
  }
  enable_buttons();
}

}  // namespace kova::fmtexport

KOVA_MODULE("fmtexport", "app_kova_org_cnvrttodbf", "w_cnvrtdb", kova::fmtexport::w_cnvrtdb,
            {{"Export data (other formats)"}})
