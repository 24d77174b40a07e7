// The tables of the main database.
#include "schema/writer.h"

namespace kova::schema {

namespace {

constexpr SqlType kYear = text(7);  // academic year and year of introduction, "2009-10"
constexpr SqlType kSchCode = text(11);
constexpr SqlType kName = text(50);
constexpr SqlType kFlag = number(1);  // yes/no answers and one-digit codes
constexpr SqlType kCode = number(2);
constexpr SqlType kSmall = number(3);  // rooms, days, visits, staff
constexpr SqlType kCount = number(5);  // children, books
constexpr SqlType kMoney = number(10, 2);

// Code tables of the district, filtered by their year of introduction.
TableDef code_table(const char* table, const char* code, int width, const char* name, const char* more = "") {
  return TableBuilder(table, code)
      .add(text(width), code)
      .add(kName, name)
      .add(text(5), more)
      .add(kYear, "InitYear")
      .add(kFlag, "Chk_Bit");
}

// A description table of the codes in other tables: <Name>_Id, <Name>_Desc.
TableDef description_table(const std::string& name) {
  return TableBuilder("Kova2k_" + name, name + "_Id").add(kCode, name + "_Id").add(text(60), name + "_Desc");
}

// The common head of the per-school yearly tables; `key` adds to SchCode, Ac_Year.
TableBuilder school_year(const char* table, const std::string& key = {}) {
  TableBuilder t(table, "SchCode Ac_Year " + key);
  t.add(kSchCode, "SchCode").add(kYear, "Ac_Year");
  return t;
}

const char* const kClassSeries = "C{1..12}_{B,G}";
const char* const kCompactClassSeries = "C{1..12}{B,G}";
const char* const kIncentiveItems = "{TEXT,STATION,UNIFORM,ATTEND,OTH{1..5}}_{A,C,T,O}{B,G}";

TableDef master() {
  return TableBuilder("Kova2k_Master", "SchCode Ac_Year")
      // the columns every new school gets, in the order it gets them
      .add(kSchCode, "SCHCODE")
      .add(kYear, "AC_YEAR")
      .add(text(100), "SCHNAME")
      .add(kFlag, "RURURB")
      .add(text(2), "BLKCD")
      .add(text(5), "VILCODE")
      .add(number(6), "PINCODE")
      .add(text(6), "CLCODE")
      .add(kName, "PANCHYAT")
      .add(number(5, 1), "DISTHQ DISTCRC")
      .add(number(4), "YEARESTD")
      .add(kCode, "SCHCAT")
      .add(kFlag, "SCHTYPE")
      .add(kCode, "SCHMGT")
      .add(kCode, "LOWCLASS HIGHCLASS")
      .add(kFlag, "PPSECTION")
      .add(kCount, "PPSTUDENT")
      .add(kSmall, "PPTEACHER")
      .add(kFlag, "SCHRESI")
      .add(kCode, "RESITYPE")
      .add(kFlag, "SHIFTSCH")
      .add(kSmall, "WORKDAYS NOINSPECT VISITSCRC VISITSBRC NMEETCRC NMEETBRC")
      .add(kMoney, "CONTI_R CONTI_E TLM_R TLM_E FUNDS_R FUNDS_E OSRC_R OSRC_E")
      .add(kSmall, "TCHSANCT TCHPOSN PARAPOSN NTSANCT NTPOSN")
      .add(text(2), "MEDINSTR{1..4}")
      .add(kCode, "BLDTYPE BLDSTATUS")
      .add(kSmall, "CLROOMS CLGOOD CLMAJOR CLMINOR OTHROOM VERANDAH TOILETC TOILETG")
      .add(kFlag, "ELECTRICYN")
      .add(kCode, "BOUNDWALL")
      .add(kFlag, "BOOKBANK PGROUND")
      .add(kSmall, "NUMBBOARD NUMALMIRAH NUMBOX")
      .add(kCount, "NUMBKINLIB")
      .add(kCode, "WATER")
      .add(kFlag, "MEDCHECK RAMPSYN")
      .add(kSmall, "TOTCOMP BLDPUCCA BLDPPUCCA BLDKUCCHA BLDTENT CLSPUCCA CLSPPUCCA CLSKUCCHA CLSTENT")
      .add(kSmall, "ROOMSPUCCA ROOMSPPUCCA ROOMSKUCCHA ROOMSTENT ANANDCLASS")
      // location beyond block and village
      .add(kFlag, "SCHSTATUS")
      .add(text(2), "EDUBLKCD")
      .add(text(7), "HABITCD")
      .add(text(3), "ACONSTCD MUNICIPALCD CITY")
      .add(text(4), "PNCHCD")
      .add(kFlag, "ANGANWADI_YN")
      .add(kCount, "ANGANWADI_STU")
      .add(kSmall, "ANGANWADI_TCH")
      .add(kMoney, "SCHMNTCGRANT_R SCHMNTCGRANT_E TLE_R TLE_E")
      .add(text(200), "POSTALADDR")
      .add(text(8), "STDCODE1")
      .add(text(15), "PHONE1 MOBILE1")
      .add(text(8), "STDCODE2")
      .add(text(15), "PHONE2 MOBILE2")
      .add(text(60), "EMAIL WEBSITE")
      .add(kSmall, "PARASANCT_ELE TCHSANCT_SEC TCHPOSN_SEC PARASANCT_SEC PARAPOSN_SEC")
      .add(kSmall, "TCHSANCT_HSEC TCHPOSN_HSEC PARASANCT_HSEC PARAPOSN_HSEC")
      .add(kSmall, "NTSANCT_SEC NTPOSN_SEC NTSANCT_HSEC NTPOSN_HSEC")
      .add(text(20), "GEN{1..5}")
      // building and equipment
      .add(kSmall, "TOILETT TOILETT_FUNC TOILETB TOILETB_FUNC TOILETG_FUNC TOILETC_FUNC")
      .add(kFlag, "WATER_FUNC_YN LAND4CLS_YN HMROOM_YN CAL_YN")
      .add(kSmall, "TOTCOMP_FUNC CL{GOOD,MINOR,MAJOR}_PPU CL{GOOD,MINOR,MAJOR}_KUC CL{GOOD,MINOR,MAJOR}_TNT")
      .add(kSmall, "OTGOOD OTMAJOR OTMINOR OT{GOOD,MINOR,MAJOR}_PPU OT{GOOD,MINOR,MAJOR}_KUC OT{GOOD,MINOR,MAJOR}_TNT")
      .add(kSmall, "CLSUNDERCONST")
      .add(kFlag, "FURNTCH FURNSTU")
      .add(kCount, "EQP{1..10}");
}

TableDef teacher() {
  return school_year("Kova2k_Teacher", "SlNo")
      .add(kSmall, "SLNO")
      .add(text(15), "TCHCODE")
      .add(text(100), "TCHNAME")
      .add(kFlag, "SEX")
      .add(date(), "DOB")
      .add(kCode, "CASTE CATEGORY")
      .add(number(4), "YOJ")
      .add(kCode, "QUALACAD QUALPROF CLSTAUGHT MAINTAUGHT MAINTAUGHT1 MATHUPTO ENGUPTO")
      .add(kSmall, "TRNBRC TRNCRC TRNDIET TRNOTHER NONTCHASS")
      .add(number(4), "WORKINGSINCE")
      .add(kFlag, "POST_STATUS DISABILITY_TYPE DEPUTATION_YN")
      .add(kCode, "SCIENCEUPTO")
      .add(kFlag, "CWSNTRAINED_YN")
      .add(text(20), "UDV{1..10}");
}

TableDef mdm() {
  return school_year("Kova2k_MDM")
      .add(text(100), "SUPPLIER_NAME")
      .add(kFlag, "MDM_MAINTAINER TAGGED_YN KITSHED FUEL_USED WATER_YN MEALSINSCH NPEGEL_YN KGBV_MODEL UTENSILS_YN")
      .add(kCount, "MDMVAR{1..5}")
      .add(kFlag, "KITDEVGRANT_YN");
}

TableDef rte_info() {
  return school_year("Kova2k_RTEInfo")
      .add(kSmall, "workdays_pr workdays_upr")
      .add(number(4, 1), "schhrschild_pr schhrschild_upr schhrstch_pr schhrstch_upr")
      .add(kFlag, "cce_yn pcr_maintained pcr_shared")
      .add(kCount, "wsec25p_applied wsec25p_enrolled")
      .add(kFlag, "aidrecd")
      .add(kCount, "stuadmitted")
      .add(kFlag, "smc_yn")
      .add(kSmall, "smcmem_m smcmem_f smsparents_m smsparents_f smcnomlocal_m smcnomlocal_f smcmeetings")
      .add(kFlag, "smcsdp_yn smschildrec_yn smcbankac_yn")
      .add(kName, "smcbank smcbankbranch")
      .add(text(20), "smcacno")
      .add(text(11), "ifsccode")
      .add(kCount, "spltrg_{cy,py}_{enrolled,provided}_{b,g}")
      .add(kFlag, "spltrg_by spltrg_place spltrg_type")
      .add(kCount, "spltrg_totev spltrg_evtrnd")
      .add(kFlag, "spltrg_material_yn txtbkrecd_yn")
      .add(kCode, "txtbkmnth")
      .add(number(4), "txtbkyear")
      .add(kCode, "acstartmnth");
}

TableDef population() {
  return TableBuilder("Kova2k_Population", "BVHCODE AC_YEAR")
      .add(text(10), "BVHCODE")
      .add(kYear, "AC_YEAR")
      .add(kFlag, "CODEID")
      .add(number(6), "{TOT,SC,ST,OBC,GEN}{610,1113}{B,G}")
      .add(kFlag, "CHKBIT")
      .add(number(6), "MIN{610,1113}{B,G}");
}

TableDef pop_drop_by_age() {
  return TableBuilder("Kova2k_PopDropByAge", "BVHCODE AC_YEAR ENTITYID AGEID")
      .add(text(10), "BVHCODE")
      .add(kYear, "AC_YEAR")
      .add(kFlag, "CODEID ENTITYID")
      .add(kCode, "AGEID")
      .add(number(6), "{GEN,SC,ST,OBC,MIN,V1,V2,V3}{B,G}");
}

// Enrolment, attendance and repeaters: a group, an item within it, the class series.
TableDef class_series_table(const char* table, const char* group, const char* item, const char* pre_primary = "") {
  return school_year(table, std::string(group) + " " + item)
      .add(kFlag, group)
      .add(kCode, item)
      .add(kCount, std::string(pre_primary) + " " + kClassSeries);
}

TableDef enrolment_age2() {
  return school_year("Kova2k_EnrolAge2")
      .add(kCount, "{CURNEW,CURTC,PRVNEW,PRVTC}_{1..8}{B,G}")
      .add(kCount, "C{1..8}{B,G}FAIL C1BABS C1GABS C2BABS C2GABS C3BABS C3GABS C4BABS C4GABS C5BABS A5GABS")
      .add(kCount, "C{6..8}{B,G}ABS C{1..8}{B,G}READ")
      .add(kCount, "{CURNEW,CURTC,PRVNEW,PRVTC}_9{B,G} {CURNEW,CURTC,PRVNEW,PRVTC}_10{B,G}")
      .add(kCount, "{CURNEW,CURTC,PRVNEW,PRVTC}_11{B,G} {CURNEW,CURTC,PRVNEW,PRVTC}_12{B,G}");
}

TableDef examination() {
  return school_year("Kova2k_Examination09", "ITEMID")
      .add(kFlag, "ITEMID")
      .add(kCount, "C{5,8}{B,G}_GEN C{5,8}{B,G}_SC C{5,8}{B,G}_ST C{5,8}{B,G}_OBC C{5,8}{B,G}_MIN")
      .add(kCount, "C{10,12}{B,G}_GEN C{10,12}{B,G}_SC C{10,12}{B,G}_ST C{10,12}{B,G}_OBC C{10,12}{B,G}_MIN");
}

TableDef enr_caste_medium() {
  return school_year("Kova2k_EnrCasteMedium", "MEDIUM")
      .add(kCode, "MEDIUM SCHMGT SCHCAT")
      .add(kFlag, "RURURB")
      .add(text(6), "CLCODE")
      .add(kFlag, "SCHTYPE")
      .add(kCode, "C{1..8}_SEC")
      .add(kCount, "CPP{G,C,T,O,M}{B,G} C{1..8}G{B,G} C{1..8}C{B,G} C{1..8}T{B,G} C{1..8}O{B,G}")
      .add(kCount, "C{1..8}_TOT{B,G} CPP_TOT{B,G} C{1..8}M{B,G}")
      .add(kCode, "C{9..12}_SEC")
      .add(kCount, "C{9..12}{G,C,T,O}{B,G} C{9..12}_TOT{B,G} C{9..12}M{B,G}")
      .add(kCount, "V{1..3}C{1..8}{B,G} V{1..3}CPP{B,G}")
      .add(kCount, "V{1..3}C9{B,G} V{1..3}C10{B,G} V{1..3}C11{B,G} V{1..3}C12{B,G}")
      .add(kFlag, "CHKBIT");
}

TableDef supp_var() {
  return TableBuilder("Kova2k_SuppVar", "AC_YEAR VARID")
      .add(kYear, "AC_YEAR")
      .add(kSmall, "VARID")
      .add(kFlag, "VARGROUP")
      .add(kSmall, "VARSEQ")
      .add(text(100), "VARDESC")
      .add(kFlag, "VARTYPE")
      .add(kSmall, "VARLEN")
      .add(kName, "VARVALUE")
      .add(text(100), "VARVALIDATION")
      .add(kFlag, "VISIBLE_YN");
}

// The yearly tables that every new school gets a row of zeros in.
TableDef enrolment_age() { return school_year("Kova2k_EnrolAge").add(kCount, "C{1..8}{B,G}_{L5,{5..14},M14}"); }

TableDef enrolment_central_exam() {
  return school_year("Kova2k_EnrCentXam")
      .add(kCode, "C{1..8}_SEC")
      .add(kCount, "C{1..8}G{B,G} C{1..8}C{B,G} C{1..8}T{B,G} C{1..8}O{B,G}")
      .add(kCount, kIncentiveItems)
      .add(kCount, "{ENROL,APPEAR,TPASSED,PASSM60}{5,7}{B,G}");
}

TableDef disability() {
  return school_year("Kova2k_Disability")
      .add(kCount, "C{1..8}{BLIND,DEAF,ORTHO,MENTAL,OTH}{B,G} C{1..8}{B,G}MED1")
      .add(kCount, "C{1..8}{B,G}MED2 C{1..8}{B,G}MED3 C{1..8}{B,G}MED4");
}

TableDef incentives() {
  return school_year("Kova2k_Incentives")
      .add(kCount, std::string("P") + kIncentiveItems)
      .add(kCount, std::string("UP") + kIncentiveItems)
      .add(kFlag, "CHKBIT");
}

std::vector<TableDef> build_main_tables() {
  std::vector<TableDef> t = {
      // the district's code tables
      TableBuilder("Kova2k_District", "DistCd")
          .add(text(4), "DistCd")
          .add(kName, "DistName")
          .add(kYear, "InitYear")
          .add(kCode, "PrLimit")
          .add(kName, "StName")
          .add(kCode, "UprLimit"),
      TableBuilder("Kova2k_Block", "BlkCd")
          .add(text(2), "BlkCd")
          .add(kName, "BlkName")
          .add(text(1), "Blk_Trib")
          .add(kYear, "InitYear")
          .add(kFlag, "Chk_Bit"),
      TableBuilder("Kova2k_Village", "VilCode")
          .add(text(5), "VilCode")
          .add(kName, "VilName")
          .add(kYear, "InitYear")
          .add(kFlag, "Chk_Bit")
          .add(text(2), "Bcd")
          .add(text(3), "Vcd"),
      TableBuilder("Kova2k_Cluster", "Cl_Code")
          .add(text(6), "Cl_Code")
          .add(kName, "Cl_Name")
          .add(kYear, "InitYear")
          .add(kFlag, "Chk_Bit")
          .add(text(2), "Bcd")
          .add(text(6), "Ccd"),
      TableBuilder("Kova2k_School", "SchCode")
          .add(kSchCode, "SchCode")
          .add(text(100), "SchName")
          .add(kYear, "InitYear")
          .add(kFlag, "Chk_Bit")
          .add(text(5), "VilCode")
          .add(text(4), "Scd"),
      code_table("Kova2k_Habitation", "HabitCd", 7, "HabitName", "VilCode"),
      code_table("Kova2k_Panchayat", "PnchCd", 4, "PnchName", "BlkCd"),
      code_table("Kova2k_Municipality", "MunicipalCd", 3, "MunicipalName"),
      code_table("Kova2k_Constituency", "AConstCd", 3, "AConstName"),
      code_table("Kova2k_City", "CityCd", 3, "CityName"),
      // yearly tables exported whole
      school_year("Kova2k_ENRBYSUBJECTGRP", "SubjectGrp").add(kCode, "SubjectGrp").add(kCount, "C{11,12}_{B,G}"),
      school_year("Kova2k_TCHCASTEMEDIUM", "Medium").add(kCode, "Medium").add(kSmall, "{GEN,SC,ST,OBC,MIN}_{M,F}"),
      school_year("Kova2k_TCHCATMEDIUM", "Medium Category").add(kCode, "Medium Category").add(kSmall, "Tch_{M,F}"),
      // the schools and their descriptions
      master(),
      description_table("SchCat"),
      description_table("SchMgt"),
      description_table("ResiType"),
      description_table("BldStatus"),
      description_table("TchCaste"),
      description_table("TchCat"),
      description_table("TchAQual"),
      description_table("TchPQual"),
      description_table("TchClsTaught"),
      description_table("TchSubTaught"),
      // yearly statistics of a school
      teacher(),
      mdm(),
      rte_info(),
      school_year("Kova2k_NewAdmGrd1").add(kCount, "age{4..8}_{b,g} {tot,samesch,othersch,ecce}_{b,g}"),
      school_year("Kova2k_TxtBkTleSports", "itemid").add(kCode, "itemid").add(kCount, "c{1..12}"),
      population(),
      pop_drop_by_age(),
      class_series_table("Kova2k_Enrolment09", "ITEMIDGROUP", "CasteId", "CPP_B CPP_G"),
      class_series_table("Kova2k_Attendance09", "ItemIdGroup", "CasteId"),
      school_year("Kova2k_Disability09", "DISABILITY_TYPE").add(kFlag, "DISABILITY_TYPE").add(kCount, kClassSeries),
      class_series_table("Kova2k_Repeaters", "ItemIdGroup", "ItemId"),
      enrolment_age2(),
      examination(),
      school_year("Kova2k_EnrMedInstr", "MEDSEQ")
          .add(kFlag, "MEDSEQ")
          .add(kCode, "MEDINSTR")
          .add(kCount, kCompactClassSeries),
      enr_caste_medium(),
      supp_var(),
      school_year("Kova2k_SuppVarEntry", "VarId").add(kSmall, "VarId").add(kName, "VarValue"),
      // the caste of a row may be unknown, so the table has no key
      TableBuilder("Kova2k_EnrAgeByCaste")
          .add(kSchCode, "SchCode")
          .add(kYear, "Ac_Year")
          .add(kFlag, "CasteId")
          .add(kCode, "AgeId")
          .add(kCount, kCompactClassSeries),
      school_year("Kova2k_Incentives09", "GRADEPRUPR INCENT_TYPE")
          .add(kFlag, "GRADEPRUPR")
          .add(kCode, "INCENT_TYPE")
          .add(kCount, "{GEN,SC,ST,OBC,MIN}_{B,G}"),
      enrolment_age(),
      enrolment_central_exam(),
      disability(),
      incentives(),
      // access levels of the suite
      TableBuilder("Kova2k_Auth", "ALevel").add(kCode, "ALevel").add(text(30), "AValue"),
  };
  return t;
}

}  // namespace

const std::vector<TableDef>& main_tables() {
  static const std::vector<TableDef> tables = build_main_tables();
  return tables;
}

}  // namespace kova::schema
