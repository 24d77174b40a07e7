#pragma once
// The stored queries of the export (data-window objects d2_kova2k_...) and
// the view one of them reads. Written in the Oracle dialect; the embedded
// engine's backend provides Nvl, Decode and SubStr.
#include <string>
#include <vector>

#include "runtime/datawindow/datawindow.h"

namespace kova::fmtexport {

const datawindow::Catalogue& catalogue();

// The 26 literals whose concatenation re-creates Kova2k_V_Enrolment09_Total.
const std::vector<std::string>& enrolment_total_view_pieces();
std::string enrolment_total_view_statement();

}  // namespace kova::fmtexport
