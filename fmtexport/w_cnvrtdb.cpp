#include "fmtexport/w_cnvrtdb.h"

#include <charconv>

#include "fmtexport/catalogue.h"
#include "fmtexport/export_lists.h"
#include "frame/frame.h"
#include "frame/texts.h"

namespace kova::fmtexport {

using ui::ControlKind;

namespace {

const char* const kTitle = "Export data to other formats";
const char* const kYearQuery = "Select Distinct Ac_Year From Kova2k_Master";
const char* const kBlockQuery = "Select BlkName, BlkCd From Kova2k_Block Where InitYear <= :tyear";
const char* const kAllBlocks = "00 - All Blocks";

std::vector<std::string> format_items() {
  std::vector<std::string> items;
  for (const auto& f : export_formats()) items.push_back(f.item);
  return items;
}

// The number at the start of a format item: "1 - ..." gives 1, "10 - ..." 10.
short leading_number(const std::string& item) {
  std::string head = frame::trim(item.substr(0, 2));
  short n = 0;
  std::from_chars(head.data(), head.data() + head.size(), n);
  return n;
}

}  // namespace

w_cnvrtdb::w_cnvrtdb()
    : ui::Window("w_cnvrtdb"),
      cbx_suppvar(add("cbx_suppvar", ControlKind::CheckBox)
                      .with_text("Supplementary Variables (Seperate Page)")
                      .at(115, 917, 1034, 81)),
      cbx_enrbycaste(add("cbx_enrbycaste", ControlKind::CheckBox)
                         .with_text("Enrolment by Age by Caste (All Caste)")
                         .at(115, 813, 933, 81)),
      st_6a(add("st_6a", ControlKind::StaticText)
                .with_text("Build 15.12.2010")
                .at(78, 53, 435, 65)
                .with_alignment(ui::Alignment::Right)
                .with_colors(ui::kYellow, ui::kMaroon)
                .with_font("Arial", 8)
                .kept_on_top()
                .disabled()),
      st_8(add("st_8", ControlKind::StaticText)
               .with_text("All / Selected Block (s)")
               .at(115, 1105, 581, 57)
               .labels("ddlb_blk")),
      ddlb_blk(add("ddlb_blk", ControlKind::DropDownList)
                   .at(115, 1173, 1290, 813)
                   .with_tab_order(20)
                   .with_vscroll()
                   .as_sorted()),
      st_7(add("st_7", ControlKind::StaticText)
               .with_text("Errors in exporting tables ...")
               .at(1825, 309, 609, 53)
               .labels("lb_tbls")),
      st_6(add("st_6", ControlKind::StaticText).with_text("&Academic year").at(1029, 629, 339, 53).labels("ddlb_year")),
      st_3(add("st_3", ControlKind::StaticText).with_text("( other formats )").at(2090, 153, 357, 53)),
      ddlb_year(add("ddlb_year", ControlKind::DropDownList).at(993, 689, 412, 501).with_tab_order(30).with_vscroll()),
      lb_tbls(add("lb_tbls", ControlKind::ListBox).at(1509, 385, 1235, 1013).with_tab_order(50).with_vscroll()),
      st_tottime(add("st_tottime", ControlKind::StaticText)
                     .with_text("Total Time: ")
                     .at(2241, 1433, 503, 53)
                     .with_alignment(ui::Alignment::Center)),
      st_fname(add("st_fname", ControlKind::StaticText).with_text("Saving as: ").at(106, 1413, 2003, 117)),
      // Live scrolling is a matter of the real front end; the headless one has none.
      dw_1_control(add("dw_1", ControlKind::DataWindow).at(115, 57, 791, 221).hidden().disabled()),
      ddlb_1(add("ddlb_1", ControlKind::DropDownList)
                 .with_items(format_items())
                 .at(115, 453, 1290, 633)
                 .with_tab_order(10)
                 .with_vscroll()),
      st_mess(add("st_mess", ControlKind::StaticText).at(1390, 789, 718, 77).with_alignment(ui::Alignment::Right)),
      st_5(add("st_5", ControlKind::StaticText).at(115, 793, 1107, 73)),
      sle_log(add("sle_log", ControlKind::SingleLineEdit)
                  .with_text("C:\\Kova2001\\KovaAsst\\Export")
                  .at(115, 689, 695, 93)
                  .as_display_only()),
      st_4(add("st_4", ControlKind::StaticText).with_text("&Destination directory").at(115, 629, 581, 53).labels("sle_log")),
      st_1(add("st_1", ControlKind::StaticText).with_text("&Formats available").at(115, 393, 444, 53).labels("ddlb_1")),
      st_2(add("st_2", ControlKind::StaticText)
               .with_text("Kova 2010")
               .at(1733, 213, 1070, 65)
               .with_alignment(ui::Alignment::Right)
               .with_colors(ui::kYellow, ui::kRed)
               .with_font("Arial", 8)),
      st_1a(add("st_1a", ControlKind::StaticText)
                .with_text("Export data")
                .at(1724, 37, 1093, 125)
                .with_alignment(ui::Alignment::Right)
                .with_font("Times New Roman", 20, 700, true)),
      cb_ok(add("cb_ok", ControlKind::CommandButton)
                .with_text("Ok")
                .at(2556, 1621, 247, 109)
                .with_tab_order(40)
                .disabled()
                .as_default_button()),
      cb_cancel(add("cb_cancel", ControlKind::CommandButton).with_text("Exit").at(78, 1621, 247, 109).with_tab_order(60)),
      gb_ts(add("gb_ts", ControlKind::GroupBox).with_text("Export settings...").at(78, 305, 2725, 1237)),
      p_1(add("p_1", ControlKind::Picture).with_picture("c:\\kova2001\\kova2010.bmp").at(0, 1153, 2913, 665)),
      dw_1(&catalogue()) {
  set_title("Export data ( other formats )");
  style.rect = {0, 0, 2926, 1917};
  style.back_color = ui::kWhite;

  on("open", [this](const ui::Event&) { open(); });
  on("ue_postopen", [this](const ui::Event&) { ue_postopen(); });
  on("ue_convert_dbf", [this](const ui::Event&) { ue_convert_dbf(); });
  // Older forms of the run that nothing starts.
  on("ue_convert", [](const ui::Event&) {});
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
  std::string tyear;
  sql::Cursor yr_cur = tran.open_cursor(kYearQuery);
  yr_cur.fetch_into(tyear);
  while (tran.result_code == sql::kSuccess) {
    ddlb_year.add_item(tyear);
    yr_cur.fetch_into(tyear);
  }
  yr_cur.close();
  // Not checked: a failure leaves the previous view, or none.
  tran.execute_immediate(enrolment_total_view_statement());
}

void w_cnvrtdb::ddlb_year_selectionchanged() {
  std::string tyear = frame::trim(ddlb_year.text());
  if (tyear.empty()) {
    ui::message_box(kTitle, "Academic year not selected.");
    ddlb_year.set_focus();
    return;
  }
  ddlb_blk.reset();
  auto& tran = frame::tran_orcl();
  std::string tblknm, tblkcd;
  sql::Cursor blk_cur = tran.open_cursor(kBlockQuery, {tyear});
  blk_cur.fetch_into(tblknm, tblkcd);
  while (tran.result_code == sql::kSuccess) {
    ddlb_blk.add_item(tblkcd + " - " + tblknm);
    blk_cur.fetch_into(tblknm, tblkcd);
  }
  ddlb_blk.add_item(kAllBlocks);
  ddlb_blk.select_item(1);
  ddlb_blk.set_focus();
  blk_cur.close();
  cb_ok.set_enabled(true);
}

void w_cnvrtdb::ddlb_1_selectionchanged() {
  ifmtno = leading_number(ddlb_1.text());
  if (ifmtno == 0) {
    ddlb_1.set_focus();
    return;
  }
  if (ifmtno >= 1 && ifmtno <= static_cast<short>(export_formats().size())) fmttype = export_formats()[ifmtno - 1].type;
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
  // a window left without them could not even be closed.
  struct Restore {
    w_cnvrtdb& w;
    ~Restore() {
      w.cb_ok.set_enabled(true);
      w.cb_cancel.set_enabled(true);
    }
  } restore{*this};
  trigger_event("Ue_Convert_Dbf");
}

}  // namespace kova::fmtexport

KOVA_MODULE("fmtexport", "app_kova_org_cnvrttodbf", "w_cnvrtdb", kova::fmtexport::w_cnvrtdb)
