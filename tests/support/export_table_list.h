#pragma once
// The dump window's export table list, in its order, as the tests expect it.
#include <iterator>

namespace kova::testing {

inline const char* const kExportTables[] = {
    "Kova2k_District",   "Kova2k_Block",     "Kova2k_Village",    "Kova2k_Cluster",     "Kova2k_School",
    "Kova2k_Habitation", "Kova2k_Panchayat", "Kova2k_Master",     "Kova2k_Teacher",     "Kova2k_EnrCentXam",
    "Kova2k_EnrolAge",   "Kova2k_EnrolAge2", "Kova2k_Disability", "Kova2k_Incentives",  "Kova2k_Population",
    "Kova2k_StateList",  "Kova2k_DistList",  "Kova2k_CustomQry",  "Kova2k_GenBDict",    "Kova2k_GenCDict",
    "Kova2k_GenVDict",   "Kova2k_GenSDict",  "Kova2k_GenBTbl",    "Kova2k_GenCTbl",     "Kova2k_GenSTbl",
    "Kova2k_GenVTbl",    "Kova2k_Query",     "Kova2k_RepInfo",    "Kova2k_VarSettings", "Kova2k_VilDisable",
    "Kova2k_VilHHld",    "Kova2k_VilInst"};

}  // namespace kova::testing
