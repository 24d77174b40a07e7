// The demo district: every value is derived from the options and fixed seeds,
// so two runs with the same options write the same rows in the same order.
//
// Blocks 01 to 03 hold the schools of the first year; block 04 is introduced
// with the second year, when it gets new schools and as many of the first
// year's last schools close. Schools whose number ends (modulo 50) in
//   2  have no rural/urban area, school type or yes/no answers (null codes),
//   3 to 5  teach a second medium of 98, 99 or an unlisted code,
//   6  have no school status and no caste-medium rows,
//   7  are closed,
//   8  have no category, 9 a category without a description row,
//   10  a management without a description row (the code joins drop 8 to 10);
// school 1 has caste-medium rows in the last year only. Schools 0 to 5 carry
// the names with quotes, separators, line breaks and accented letters, and
// schools 0 to 2 (one per block) teach classes 1 to 12. With 11 schools or
// more every case is present.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "schema/writer.h"

namespace kova::schema {

namespace {

// Builds a demo district from the options and writes it in one go. create_demo first lets lay_out
// place the schools in villages and years in memory, then creates the schema, then has write fill
// the code tables and the tables of each year and commit. A school's properties are worked out
// from its id whenever they are needed, not stored, so the tables that show the same property
// agree. Rows go through one shared writer per table, and the first error, kept in error_, stops
// the work and rolls it back.
struct BlockInfo {
  const char* code;
  const char* name;
  const char* tribal;
  int medium;  // the medium of instruction of most of its schools
};

// A block number elsewhere in the code is an index into this table, so the order matters: the
// entries before kFirstYearBlocks share out the first year's schools, and index 3 takes the new
// ones.
const BlockInfo kBlocks[] = {
    {"01", "Kalyanpur", "N", 4},
    {"02", "Śāntinagar", "N", 2},
    {"03", "D'Souza Nagar", "Y", 17},
    {"04", "Nīlgiri Pahāḍ", "Y", 12},  // from the second year
};
// Serves both as the divisor that deals schools out to the blocks (id modulo 3) and as the first
// index of a later block. lay_out also uses the literal 3 for the new block, so the two must
// change together.
constexpr int kFirstYearBlocks = 3;

// Taken in order of village creation. After these 20 names the list starts again with a number
// added, in add_village.
const char* const kVillageNames[] = {
    "Rampur",  "Sonapur",  "Kālīghāṭ",   "Bhīmtāl",    "Chandpur",   "Devgarh",       "Ganeshpur",
    "Haripur", "Jamālpur", "Kishanganj", "Lakshmīpur", "Madhupur",   "Nandigrām",     "Pālampur",
    "Rājgarh", "Sītāpur",  "Tārāpur",    "Udaipur",    "Vijaynagar", "Yashodā Nagar",
};

// Names that every export format must carry unharmed.
const char* const kSchoolNames[] = {
    "Śrī Rāma Vidyālaya",           "O'Brien, \"Jr\" Memorial School",
    "Govt. Primary School; Ward 4", "St. Mary's \"Convent\" School",
    "Müller Academy\r\nAnnex",      "Ōm Śānti Vidyā Mandir, Higher Secondary",
};

const char* const kTeacherNames[] = {
    "Müller, Hans",   "O'Brien, \"Jr\"",    "  Anita Sharma  ", "Śrī Lakshmī Devi", "D'Souza; Maria",
    "José Ñúñez",     "Rāmeśvar\r\nPrasād", "Kavita Rao",       "Suresh Kumar",     "Fatima Begum",
    "Gurpreet Singh", "Meena Kumari",       "Arjun Reddy",      "Sunita Hembram",   "Prakash Mahato",
};

// The letters of these texts that Windows-1252 or code page 437 lacks, and the
// line break, with what a district of eight-bit texts writes instead.
const std::pair<std::string_view, std::string_view> kEightBitFolds[] = {
    {"ā", "a"}, {"ī", "i"}, {"ū", "u"}, {"ō", "o"}, {"Ō", "O"},    {"Ś", "S"},
    {"ś", "s"}, {"ṇ", "n"}, {"ḍ", "d"}, {"ṭ", "t"}, {"\r\n", " "},
};

// Applies the folds one after another to UTF-8 text, so a letter of several bytes becomes a single
// one: "Śāntinagar" turns into "Santinagar". Letters that are not in the table, such as the ü of
// "Müller", stay as they are.
std::string eight_bit(std::string text) {
  for (const auto& [from, to] : kEightBitFolds)
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// School names by category 1 to 7.
const char* const kCategoryNames[] = {
    "Govt. Primary School",
    "Govt. Upper Primary School",
    "Govt. Higher Secondary School",
    "Middle School",
    "High School",
    "Secondary School",
    "Model School",
};
// Lowest and highest class by category 1 to 7.
const int kClassRange[][2] = {{1, 5}, {1, 8}, {1, 12}, {6, 8}, {6, 12}, {1, 10}, {6, 10}};

// The code of a text is its position, so inserting one in the middle would renumber those after
// it.
struct Description {
  const char* table;
  std::vector<const char*> texts;  // codes 1, 2, ...
};

// The number of texts in a table matches the range of codes the rows draw: 7 categories for trait
// % 7 + 1, 8 managements for trait % 8 + 1, 5 castes for h % 5 + 1. Removing a text without
// narrowing its draw would leave rows whose code has no description.
const Description kDescriptions[] = {
    {"Kova2k_SchCat",
     {"Primary only", "Primary with Upper Primary", "Primary with Upper Primary and Sec./H.Sec.", "Upper Primary only",
      "Upper Primary with Sec./H.Sec.", "Primary with Upper Primary and Secondary", "Upper Primary with Secondary"}},
    {"Kova2k_SchMgt",
     {"Department of Education", "Tribal/Social Welfare Department", "Local body", "Private Aided", "Private Unaided",
      "Others", "Central Govt.", "Unrecognised"}},
    {"Kova2k_ResiType", {"Ashram (Govt.)", "Non-Ashram type (Govt.)", "Private", "Others", "Not Applicable"}},
    {"Kova2k_BldStatus",
     {"Private", "Rented", "Government", "Government school in a rent-free building", "No building", "Dilapidated",
      "Under construction"}},
    {"Kova2k_TchCaste", {"General", "SC", "ST", "OBC", "Others"}},
    {"Kova2k_TchCat",
     {"Head Teacher", "Acting Head Teacher", "Teacher", "Para-teacher", "Part-time instructor", "Others"}},
    {"Kova2k_TchAQual",
     {"Below Secondary", "Secondary", "Higher Secondary", "Graduate", "Post Graduate", "M.Phil. or Ph.D."}},
    {"Kova2k_TchPQual", {"JBT", "B.Ed.", "M.Ed.", "Others", "None"}},
    {"Kova2k_TchClsTaught", {"Primary only", "Upper Primary only", "Primary and Upper Primary", "Secondary and above"}},
    {"Kova2k_TchSubTaught",
     {"All subjects", "Language", "Mathematics", "Environmental Studies", "Science", "Social Studies"}},
};
// These codes must stay outside kDescriptions, which ends at category 7 and management 8. An
// eighth category text would give code 8 a description and so remove the case it stands for.
constexpr int kNoCategoryRow = 8, kNoManagementRow = 99;

// Code tables beyond the district's own: code, name, introduced with year index.
struct AreaCode {
  const char* code;
  const char* name;
  // An index into the options' years, not a calendar year; year_text turns it into the text and
  // falls back to the last year when there are fewer.
  int year;
};
const AreaCode kMunicipalities[] = {{"M01", "Kalyanpur Nagar Palika", 0}, {"M02", "Śāntinagar Municipality", 1}};
const AreaCode kCities[] = {{"C01", "Kalyanpur", 0}, {"C02", "Nīlgiri Town", 1}};
const AreaCode kConstituencies[] = {
    {"001", "Kalyanpur East", 0}, {"002", "Kalyanpur West", 0}, {"003", "Śāntinagar", 0}};

struct SuppVariable {
  int id, group;
  const char* description;
  // Type 1 gets a number from 0 to 99 in write_year_tables, the other type a text.
  int type, length;
  Value visible;  // 1 shown, 2 hidden, null hidden
  const char* value;
  const char* validation;
};

// Ids at both ends of the four export ranges (1-50, 51-100, 101-150, 151-200).
const SuppVariable kSuppVariables[] = {
    {1, 1, "Distance to the nearest \"pucca\" road (km)", 1, 3, 1, "0", "0-999"},
    {2, 1, "Name of the nearest bank", 2, 40, 1, "", ""},
    {25, 1, "Has a school garden", 2, 1, 2, "N", "Y/N"},
    {50, 2, "Number of ceiling fans", 1, 3, 1, "0", "0-999"},
    {51, 2, "Solar panel; capacity in watts", 1, 5, 1, "0", "0-99999"},
    {77, 2, "Books in the Śānti collection", 1, 5, Value(), "0", "0-99999"},
    {100, 2, "Computers with internet", 1, 3, 1, "0", "0-999"},
    {101, 3, "Teachers trained in ICT", 1, 3, 1, "0", "0-999"},
    {120, 3, "Teachers with an O'Level certificate", 1, 3, 2, "0", "0-999"},
    {150, 3, "Teachers living within 5 km", 1, 3, 1, "0", "0-999"},
    {151, 1, "Parent-teacher meetings, last year", 1, 3, 1, "0", "0-999"},
    {199, 1, "Remarks of the inspector", 2, 100, Value(), "", ""},
    {200, 1, "Cluster resource person", 2, 50, 1, "", ""},
};

// Fills up with zeros but never cuts: pad(7, 3) is "007", while pad(1234, 3) is "1234". Callers
// must therefore keep a value within the width of its code, as lay_out does for villages and
// schools.
std::string pad(int value, int width) {
  std::string s = std::to_string(value);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

Value number_or_null(bool null, long long v) { return null ? Value() : Value(v); }

// Codes are built by prefix: the village code is the block's two digits and a three-digit number,
// and habitations and schools add two digits to it. Cluster and panchayat codes are the block's
// two digits and two more.
struct Village {
  std::string code, name, cluster, panchayat;
  int block = 0, year = 0;  // year index of introduction
  int habitations = 1;
};

// The id is also the school's index in schools_, on which write_year relies.
struct School {
  int id = 0, block = 0, village = 0, number = 0;  // village: index into the villages
  std::string code, name;
  int first_year = 0;
  int special = 0;  // id modulo 50
};

// Used once and in this order: lay_out, and write only if lay_out returned an empty text. write
// needs the villages, schools and year lists that lay_out fills.
class Demo {
 public:
  Demo(sql::Transaction& session, const DemoOptions& options) : session_(session), options_(options) {}

  // The code tables come before the years because write_master reads the panchayat names that they
  // record. Returns 1 when the district is committed.
  int write(std::string* error) {
    write_code_tables();
    for (std::size_t y = 0; y < options_.years.size() && !failed(); ++y) write_year(static_cast<int>(y));
    put("Kova2k_Auth", {{"ALevel", 1}, {"AValue", options_.admin_password}});
    // Flushed before the statistics and the commit, since a row still held by a writer would miss
    // both. Each writer is flushed even after an earlier failure; check keeps the first error.
    for (auto& [name, w] : writers_) check(*w, w->flush());
    // Saved with the rows, so the first query of the district is planned on them.
    if (!failed() && session_.refresh_statistics(loaded_tables()) != sql::kSuccess)
      error_ = "Cannot gather the demo district's statistics: " + session_.error_text;
    // One test covers the inserts, the flushes and the statistics, so a failure in any of them
    // takes back the uncommitted rows and reports the first error.
    if (failed()) {
      std::string text = error_;
      session_.rollback();
      return fail(error, text);
    }
    if (session_.commit() != sql::kSuccess)
      return fail(error, "Cannot commit the demo district: " + session_.error_text);
    return 1;
  }

  // ---- layout ---------------------------------------------------------------

  // Places the schools in villages and years; the reason when the options do not allow it.
  std::string lay_out() {
    // Everything that can be refused is checked here, before create_demo touches the database.
    const int n = options_.schools, years = static_cast<int>(options_.years.size());
    if (n < 1) return "The demo needs at least one school.";
    if (years < 1) return "The demo needs at least one academic year.";
    for (const auto& y : options_.years)
      if (y.empty()) return "An academic year of the demo is empty.";
    // The number of schools that open, and also close, in the second year: a sixth, but at least
    // one. 20 schools give 3 and 5 schools give 1; a single school or a single year gives 0.
    const int added = years >= 2 && n >= 2 ? std::max(1, n / 6) : 0;
    int per_block[4] = {0, 0, 0, added};
    // Deals the first year's schools out in turn. With 20 schools the blocks hold 7, 7, 6 and, for
    // the added ones, 3.
    for (int id = 0; id < n; ++id) ++per_block[id % kFirstYearBlocks];
    int most = *std::max_element(per_block, per_block + 4);
    // A village number has three digits, so a block can hold 999 villages, and this is the fullest
    // block divided by 999, rounded up, but not below 5. A block of 5000 schools gives 5998 / 999
    // = 6 per village, hence 834 villages.
    schools_per_village_ = std::max(5, (most + 998) / 999);
    // The school's number within its village has two digits in the school code.
    if (schools_per_village_ > 99) return "Too many schools for the codes of the demo district.";

    std::map<std::pair<int, int>, int> village_index;  // (block, village number) -> index
    auto village_of = [&](int block, int position) {
      int number = position / schools_per_village_ + 1;
      // The index stored is the size of villages_ before the new village is appended, so
      // add_village must follow at once for the two to agree.
      auto [it, fresh] = village_index.try_emplace({block, number}, static_cast<int>(villages_.size()));
      if (fresh) add_village(block, number);
      return it->second;
    };
    // With 20 schools, id 16 falls in block index 1 at position 5, which is village 2, school 1,
    // and so gets the code 0200201. Id 20, the first added school, starts block 04 with 0400101.
    for (int id = 0; id < n + added; ++id) {
      School s;
      s.id = id;
      s.block = id < n ? id % kFirstYearBlocks : 3;
      int position = id < n ? id / kFirstYearBlocks : id - n;
      s.village = village_of(s.block, position);
      s.number = position % schools_per_village_ + 1;
      s.code = villages_[s.village].code + pad(s.number, 2);
      s.first_year = id < n ? 0 : 1;
      s.special = id % 50;
      // Comes after the village and the number are set, because the name is made from both.
      s.name = school_name(s);
      schools_.push_back(std::move(s));
    }
    for (int y = 0; y < years; ++y) {
      std::vector<int> ids;
      // The first year has the ids below n; later years lose the last added of them and gain the
      // new ones. With 20 schools and 3 added, that is 0 to 19 at first, then 0 to 16 with 20 to
      // 22, so each year has 20.
      for (const auto& s : schools_)
        if (y == 0 ? s.id < n : s.id < n - added || s.id >= n) ids.push_back(s.id);
      year_schools_.push_back(std::move(ids));
    }
    return {};
  }

 private:
  void add_village(int block, int number) {
    Village v;
    v.block = block;
    v.code = std::string(kBlocks[block].code) + pad(number, 3);
    // The village's future index, read before it is appended. Index 20 is past the list of names
    // and becomes "Rampur 2", which keeps the names of different villages apart.
    int k = static_cast<int>(villages_.size());
    const int names = static_cast<int>(std::size(kVillageNames));
    v.name = district_text(kVillageNames[k % names]);
    if (k >= names) v.name.append(" ").append(std::to_string(k / names + 1));
    const int villages_per_cluster = 10;
    // Villages 1 to 10 form cluster 01, 11 to 20 cluster 02, and so on. The cap puts villages 991
    // to 999 into cluster 99 as well, so that the number keeps two digits.
    v.cluster = std::string(kBlocks[block].code) + pad(std::min(99, (number - 1) / villages_per_cluster + 1), 2);
    // Two panchayats per block, shared alternately: odd village numbers get 02, even ones 01.
    v.panchayat = std::string(kBlocks[block].code) + pad(number % 2 + 1, 2);
    v.year = block >= kFirstYearBlocks ? 1 : 0;
    v.habitations = number % 3 == 0 ? 2 : 1;
    villages_.push_back(std::move(v));
  }

  std::string school_name(const School& s) const {
    // The first six schools take the fixed names whatever their category. The others combine a
    // category name with the village's, and from the second school of a village on a number keeps
    // them apart. The village name has already been through district_text.
    if (s.id < static_cast<int>(std::size(kSchoolNames))) return district_text(kSchoolNames[s.id]);
    std::string name = std::string(kCategoryNames[category_index(s)]) + " " + villages_[s.village].name;
    return s.number > 1 ? name + " No. " + std::to_string(s.number) : name;
  }

  // ---- attributes of a school (the same in every year) ------------------------

  std::uint64_t trait(const School& s, int what) const { return mix(static_cast<std::uint64_t>(s.id), what); }
  // The first school of each block teaches classes 1 to 12, so every block has all kinds of rows.
  int category_index(const School& s) const { return s.id < kFirstYearBlocks ? 2 : static_cast<int>(trait(s, 1) % 7); }
  // The two special cases change only the code that is written. category_index still gives 0 to 6
  // for these schools, so their name and class range stay defined.
  Value category(const School& s) const {
    if (s.special == 8) return {};
    if (s.special == 9) return kNoCategoryRow;
    return category_index(s) + 1;
  }
  Value management(const School& s) const {
    return s.special == 10 ? Value(kNoManagementRow) : Value(static_cast<long long>(1 + trait(s, 2) % 8));
  }
  bool nulls(const School& s) const { return s.special == 2; }
  // The second argument of trait picks an independent draw for the same school, so each attribute
  // has its own number. Giving two attributes one number would tie them together, and changing a
  // number changes the rows of the demo.
  bool urban(const School& s) const { return trait(s, 3) % 5 == 0; }
  // Points to a pair: [0] is the lowest class and [1] the highest.
  const int* classes(const School& s) const { return kClassRange[category_index(s)]; }
  static constexpr int kEnglish = 19;
  // About one school in seven teaches in English whatever its block; the others use the medium of
  // their block.
  int medium(const School& s) const { return trait(s, 4) % 7 == 0 ? kEnglish : kBlocks[s.block].medium; }
  // The second medium of instruction, 0 for none; 98 is "None", 99 "Others", 30 has no label.
  int second_medium(const School& s) const {
    if (s.special >= 3 && s.special <= 5) return s.special == 3 ? 98 : s.special == 4 ? 99 : 30;
    // English is added only where it is not already the first medium, so a school never has the
    // same medium twice.
    return trait(s, 5) % 3 == 0 && medium(s) != kEnglish ? kEnglish : 0;
  }
  // A yes/no answer: 1, 2, sometimes 9 (no response), null for the schools without answers.
  Value yes_no(const School& s, int what) const {
    if (nulls(s)) return {};
    // The offset keeps the question numbers clear of the small numbers the other attributes use.
    // Of the ten outcomes, 0 gives 9, 1 to 6 give 1 and 7 to 9 give 2.
    auto h = trait(s, 100 + what) % 10;
    return h == 0 ? 9 : h <= 6 ? 1 : 2;
  }
  // Town schools of blocks 02 and 04 belong to the second municipality once it exists.
  const char* municipality(const School& s, int y) const {
    return kMunicipalities[s.block % 2 == 1 && y >= kMunicipalities[1].year ? 1 : 0].code;
  }
  // A village's second habitation is introduced a year after the village.
  std::string habitation(const School& s, int y) const {
    const Village& v = villages_[s.village];
    // Must agree with the introduction years set in write_village. In village 3, which has two
    // habitations, each school is in 01 in the village's first year; a year later school 1 moves
    // to 02 (1 % 2 + 1) and school 2 stays in 01.
    const int count = y > v.year ? v.habitations : 1;
    return v.code + pad(s.number % count + 1, 2);
  }

  // ---- writing --------------------------------------------------------------

  bool failed() const { return !error_.empty(); }
  // The tables for which a writer was made, which are those this run put rows into.
  std::vector<std::string> loaded_tables() const {
    std::vector<std::string> names;
    for (const auto& [name, writer] : writers_) names.push_back(name);
    return names;
  }

  // A text of the district as the options have it.
  std::string district_text(std::string_view text) const {
    return options_.eight_bit_texts ? eight_bit(std::string(text)) : std::string(text);
  }
  std::string block_name(int block) const { return district_text(kBlocks[block].name); }

  TableWriter& writer(const char* table) {
    // The writer is made at the first use of a table and kept until the end. The name must be one
    // from main_tables(), because the table found is used at once, and must be spelled alike
    // everywhere, as the map tells letter case apart.
    auto it = writers_.find(table);
    if (it == writers_.end())
      it = writers_.emplace(table, std::make_unique<TableWriter>(session_, *find_table(main_tables(), table))).first;
    return *it->second;
  }
  void put(const char* table, TableWriter::Given given) { check(writer(table), writer(table).insert(given)); }
  void put(const char* table, TableWriter::Given given, std::uint64_t seed) {
    check(writer(table), writer(table).insert(given, seed));
  }
  // Keeps the first error, since later ones may only follow from it. Nothing stops here: the
  // callers carry on until they next ask failed(), which goes by error_ being non-empty.
  void check(const TableWriter& w, bool ok) {
    if (!ok && error_.empty()) error_ = w.error();
  }

  // A seed for the filled-in numbers of one row of a school or an area.
  static std::uint64_t seed(const char* table, int owner, int year, int row = 0) {
    std::uint64_t h = 1469598103934665603ULL;  // the table name's FNV-1a hash
    for (const char* p = table; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ULL;
    // Year and row are packed into one number, so row must stay below 1000: row 1000 of year 0
    // would get the seed of row 0 of year 1. The largest in use is 999, in write_age_by_caste.
    return mix(mix(h, static_cast<std::uint64_t>(owner)), static_cast<std::uint64_t>(year * 1000 + row));
  }
  static std::uint64_t seed(const char* table, const School& s, int year, int row = 0) {
    return seed(table, s.id, year, row);
  }

  const std::string& year_text(int y) const {
    // Clamped to the last year, because the tables name year index 1 even when the options have a
    // single year. There is at least one year, as lay_out has checked.
    return options_.years[std::min<std::size_t>(y, options_.years.size() - 1)];
  }

  void write_code_tables() {
    const std::string& first = year_text(0);
    put("Kova2k_District", {{"DistCd", "2701"},
                            {"DistName", "Demo District"},
                            {"InitYear", first},
                            {"PrLimit", 5},
                            {"StName", "Demo State"},
                            {"UprLimit", 8}});
    // Block 04 is written as soon as there are two years, even if a single school leaves it
    // without any.
    for (int b = 0; b < (options_.years.size() > 1 ? 4 : kFirstYearBlocks); ++b)
      put("Kova2k_Block", {{"BlkCd", kBlocks[b].code},
                           {"BlkName", block_name(b)},
                           {"Blk_Trib", kBlocks[b].tribal},
                           {"InitYear", year_text(b >= kFirstYearBlocks ? 1 : 0)},
                           {"Chk_Bit", 0}});
    // Villages and schools of later years are written here too, once each; InitYear tells when
    // they begin.
    for (const auto& v : villages_) write_village(v);
    for (const auto& s : schools_)
      put("Kova2k_School", {{"SchCode", s.code},
                            {"SchName", s.name},
                            {"InitYear", year_text(s.first_year)},
                            {"Chk_Bit", 0},
                            {"VilCode", villages_[s.village].code},
                            {"Scd", pad(s.number, 2)}});
    for (const auto& m : kMunicipalities)
      put("Kova2k_Municipality", {{"MunicipalCd", m.code},
                                  {"MunicipalName", district_text(m.name)},
                                  {"InitYear", year_text(m.year)},
                                  {"Chk_Bit", 0}});
    for (const auto& c : kCities)
      put("Kova2k_City",
          {{"CityCd", c.code}, {"CityName", district_text(c.name)}, {"InitYear", year_text(c.year)}, {"Chk_Bit", 0}});
    for (const auto& c : kConstituencies)
      put("Kova2k_Constituency", {{"AConstCd", c.code},
                                  {"AConstName", district_text(c.name)},
                                  {"InitYear", year_text(c.year)},
                                  {"Chk_Bit", 0}});
    // insert_row takes the values by position, the code first and then the text, and codes count
    // from 1.
    for (const auto& d : kDescriptions)
      for (std::size_t i = 0; i < d.texts.size(); ++i)
        check(writer(d.table), writer(d.table).insert_row({static_cast<long long>(i + 1), d.texts[i]}));
  }

  void write_village(const Village& v) {
    const std::string& year = year_text(v.year);
    // Bcd and Vcd are the two parts of the village code: 01003 splits into 01 and 003.
    put("Kova2k_Village", {{"VilCode", v.code},
                           {"VilName", v.name},
                           {"InitYear", year},
                           {"Chk_Bit", 0},
                           {"Bcd", kBlocks[v.block].code},
                           {"Vcd", v.code.substr(2)}});
    // the first village of a cluster or panchayat introduces it
    if (clusters_.insert(v.cluster).second)
      put("Kova2k_Cluster", {{"Cl_Code", v.cluster},
                             {"Cl_Name", "CRC " + v.name},
                             {"InitYear", year},
                             {"Chk_Bit", 0},
                             {"Bcd", kBlocks[v.block].code},
                             {"Ccd", v.cluster.substr(2)}});
    // try_emplace keeps the name given by the first village, and write_master looks it up for the
    // rural schools, so the name there matches this table.
    if (auto [it, fresh] = panchayats_.try_emplace(v.panchayat, v.name + " Gram Panchayat"); fresh)
      put("Kova2k_Panchayat", {{"PnchCd", v.panchayat},
                               {"PnchName", it->second},
                               {"BlkCd", kBlocks[v.block].code},
                               {"InitYear", year},
                               {"Chk_Bit", 0}});
    // The second habitation begins a year after its village, as habitation() assumes when it
    // assigns schools.
    for (int h = 1; h <= v.habitations; ++h)
      put("Kova2k_Habitation", {{"HabitCd", v.code + pad(h, 2)},
                                {"HabitName", v.name + (h == 1 ? " Tola" : " Basti")},
                                {"VilCode", v.code},
                                {"InitYear", year_text(v.year + h - 1)},
                                {"Chk_Bit", 0}});
  }

  void write_year(int y) {
    write_supplementary_variables(y);
    write_population(y);
    // The ids serve as indexes into schools_. Errors are looked at after each school, so a failure
    // costs at most the rest of that school's rows.
    for (int id : year_schools_[y]) {
      const School& s = schools_[id];
      write_master(s, y);
      write_teachers(s, y);
      write_enrolment(s, y);
      write_facilities(s, y);
      write_caste_medium(s, y);
      write_year_tables(s, y);
      if (failed()) return;
    }
  }

  void write_supplementary_variables(int y) {
    for (const auto& v : kSuppVariables)
      put("Kova2k_SuppVar", {{"AC_YEAR", year_text(y)},
                             {"VARID", v.id},
                             {"VARGROUP", v.group},
                             {"VARSEQ", v.id},
                             {"VARDESC", district_text(v.description)},
                             {"VARTYPE", v.type},
                             {"VARLEN", v.length},
                             {"VARVALUE", v.value},
                             {"VARVALIDATION", v.validation},
                             {"VISIBLE_YN", v.visible}});
  }

  void write_population(int y) {
    const std::string& year = year_text(y);
    // rows of the district (level 0), its blocks, villages and first habitations (level 3)
    auto population = [&](const std::string& code, int level, int area) {
      // The area number takes the place of a school id in the seed, so two areas of one year do
      // not share their numbers.
      put("Kova2k_Population", {{"BVHCODE", code}, {"AC_YEAR", year}, {"CODEID", level}, {"CHKBIT", 0}},
          seed("Kova2k_Population", area, y));
    };
    auto dropouts = [&](const std::string& code, int level, int area, std::initializer_list<int> ages) {
      for (int entity = 1; entity <= 3; ++entity)
        for (int age : ages)
          put("Kova2k_PopDropByAge",
              {{"BVHCODE", code}, {"AC_YEAR", year}, {"CODEID", level}, {"ENTITYID", entity}, {"AGEID", age}},
              seed("Kova2k_PopDropByAge", area, y, entity * 100 + age));
    };
    // Numbers the areas of this year in the order they are written. Each population call and the
    // dropouts call after it share one number, and the second moves it on, so the two must stay in
    // pairs.
    int row = 0;
    population("2701", 0, row);
    dropouts("2701", 0, row++, {6, 7, 8, 9, 10, 11, 12, 13, 14});
    for (int b = 0; b < 4; ++b)
      if ((b >= kFirstYearBlocks ? 1 : 0) <= y) {
        population(kBlocks[b].code, 1, row);
        dropouts(kBlocks[b].code, 1, row++, {6, 7, 8, 9, 10, 11, 12, 13, 14});
      }
    for (const auto& v : villages_) {
      // A village has no figures before the year it is introduced.
      if (v.year > y) continue;
      population(v.code, 2, row);
      dropouts(v.code, 2, row++, {6, 10, 14});
      population(v.code + "01", 3, row);
      dropouts(v.code + "01", 3, row++, {6});
    }
  }

  void write_master(const School& s, int y) {
    const Village& v = villages_[s.village];
    const bool town = urban(s);
    const int* range = classes(s);
    // Kept in a variable because two columns must agree: RESITYPE is 1 to 4 only when the answer
    // is 1, and otherwise 5, the code described as "Not Applicable".
    const Value residential = yes_no(s, 1);
    const int second = second_medium(s);
    // One draw feeds several columns, so these vary together: h % 2, for example, decides both
    // whether there is an e-mail address and whether GEN2 is "Yes".
    const auto h = trait(s, 6);
    // Computed once for both the PINCODE column and the postal address. Block index 1 and village
    // index 14 give 231200 + 10 + 4 = 231214.
    const std::string pin = std::to_string(231200 + s.block * 10 + s.village % 10);
    // A town school has a municipality and a city but no panchayat, a rural school the reverse.
    // This goes by urban() even where RURURB itself is null.
    put("Kova2k_Master",
        {{"SCHCODE", s.code},
         {"AC_YEAR", year_text(y)},
         {"SCHNAME", s.name},
         {"RURURB", nulls(s) ? Value() : Value(town ? 2 : 1)},
         {"BLKCD", kBlocks[s.block].code},
         {"VILCODE", v.code},
         {"PINCODE", std::stoi(pin)},
         {"CLCODE", v.cluster},
         {"PANCHYAT", town ? Value() : Value(panchayats_.at(v.panchayat))},
         {"YEARESTD", static_cast<long long>(1950 + h % 58)},
         {"SCHCAT", category(s)},
         {"SCHTYPE", nulls(s) ? Value() : Value(static_cast<long long>(h % 4 == 0 ? 1 + h % 2 : 3))},
         {"SCHMGT", management(s)},
         {"LOWCLASS", range[0]},
         {"HIGHCLASS", range[1]},
         {"PPSECTION", yes_no(s, 2)},
         {"SCHRESI", residential},
         {"RESITYPE", residential == Value(1) ? Value(static_cast<long long>(1 + h % 4)) : Value(5)},
         {"SHIFTSCH", yes_no(s, 3)},
         {"WORKDAYS", static_cast<long long>(200 + (h + y) % 40)},
         {"MEDINSTR1", std::to_string(medium(s))},
         {"MEDINSTR2", second ? Value(std::to_string(second)) : Value()},
         {"BLDTYPE", static_cast<long long>(1 + h % 3)},
         {"BLDSTATUS", static_cast<long long>(1 + trait(s, 7) % 7)},
         {"ELECTRICYN", yes_no(s, 4)},
         {"BOUNDWALL", static_cast<long long>(1 + trait(s, 8) % 8)},
         {"BOOKBANK", yes_no(s, 5)},
         {"PGROUND", yes_no(s, 6)},
         {"WATER", static_cast<long long>(1 + trait(s, 9) % 5)},
         {"MEDCHECK", yes_no(s, 7)},
         {"RAMPSYN", yes_no(s, 8)},
         {"SCHSTATUS", s.special == 6 ? Value() : Value(s.special == 7 ? 1 : 0)},
         {"EDUBLKCD", kBlocks[s.block].code},
         {"HABITCD", habitation(s, y)},
         {"ACONSTCD", kConstituencies[s.village % std::size(kConstituencies)].code},
         {"MUNICIPALCD", town ? Value(municipality(s, y)) : Value()},
         {"CITY", town ? Value(kCities[0].code) : Value()},
         {"PNCHCD", town ? Value() : Value(v.panchayat)},
         {"ANGANWADI_YN", yes_no(s, 9)},
         {"POSTALADDR", district_text("Village " + v.name + ", Block " + kBlocks[s.block].name + "\r\nPIN " + pin)},
         {"STDCODE1", "05" + pad(40 + s.block, 3)},
         {"PHONE1", pad(static_cast<int>(200000 + h % 800000), 6)},
         {"MOBILE1", "98" + pad(static_cast<int>(trait(s, 10) % 100000000), 8)},
         {"EMAIL", h % 2 ? Value("school" + s.code + "@example.org") : Value()},
         {"WEBSITE", h % 5 == 0 ? Value("www.example.org/" + s.code) : Value()},
         {"GEN1", std::to_string(h % 100)},
         {"GEN2", h % 2 ? "Yes" : "No"},
         {"WATER_FUNC_YN", yes_no(s, 10)},
         {"LAND4CLS_YN", yes_no(s, 11)},
         {"HMROOM_YN", yes_no(s, 12)},
         {"CAL_YN", yes_no(s, 13)},
         {"FURNTCH", nulls(s) ? Value() : Value(static_cast<long long>(1 + trait(s, 11) % 3))},
         {"FURNSTU", nulls(s) ? Value() : Value(static_cast<long long>(1 + trait(s, 12) % 3))}},
        seed("Kova2k_Master", s, y));
  }

  void write_teachers(const School& s, int y) {
    // Two to five teachers, drawn anew for each year, so a school's staff can grow or shrink
    // between years.
    const int count = 2 + static_cast<int>(mix(s.id, y) % 4);
    const int names = static_cast<int>(std::size(kTeacherNames));
    for (int n = 1; n <= count; ++n) {
      // Shifting by different amounts takes different bits of this one hash for different columns,
      // so that they vary independently of each other.
      const auto h = mix(seed("teacher", s, y, n));
      // Depends on the school and the serial number but not on the year, so a teacher keeps the
      // name from year to year. School 4, teacher 2 gives (20 + 2) % 15 = 7, Kavita Rao.
      const int person = (s.id * 5 + n) % names;
      const long long joined = 1980 + static_cast<long long>(mix(s.id, n) % 30);
      // The day of birth stops at 28, so the date exists in any month. The codes stay within the
      // number of texts in the matching description tables.
      put("Kova2k_Teacher",
          {{"SchCode", s.code},
           {"Ac_Year", year_text(y)},
           {"SLNO", n},
           {"TCHCODE", "T" + s.code + pad(n, 2)},
           {"TCHNAME", district_text(kTeacherNames[person])},
           {"SEX", number_or_null(nulls(s) && n == 1, 1 + static_cast<long long>(h % 2))},
           {"DOB", Date{1950 + static_cast<int>(mix(s.id, n) % 35), 1 + static_cast<int>(h % 12),
                        1 + static_cast<int>(h % 28)}},
           {"CASTE", 1 + static_cast<long long>(h % 5)},
           {"CATEGORY", 1 + static_cast<long long>((h >> 8) % 6)},
           {"YOJ", joined},
           {"QUALACAD", 1 + static_cast<long long>((h >> 16) % 6)},
           {"QUALPROF", 1 + static_cast<long long>((h >> 20) % 5)},
           {"CLSTAUGHT", 1 + static_cast<long long>((h >> 24) % 4)},
           {"MAINTAUGHT", 1 + static_cast<long long>((h >> 28) % 6)},
           {"MAINTAUGHT1", 1 + static_cast<long long>((h >> 32) % 6)},
           {"MATHUPTO", 5 + 3 * static_cast<long long>((h >> 36) % 2)},
           {"ENGUPTO", 5 + 3 * static_cast<long long>((h >> 38) % 2)},
           {"SCIENCEUPTO", 5 + 3 * static_cast<long long>((h >> 40) % 2)},
           {"WORKINGSINCE", joined},
           {"POST_STATUS", static_cast<long long>((h >> 42) % 5 == 4 ? 9 : 1 + (h >> 42) % 3)},
           {"DISABILITY_TYPE", number_or_null((h >> 45) % 3 == 0, 1 + static_cast<long long>((h >> 47) % 4))},
           {"DEPUTATION_YN", static_cast<long long>((h >> 50) % 7 == 0 ? 9 : 1 + (h >> 50) % 2)},
           {"CWSNTRAINED_YN", static_cast<long long>((h >> 53) % 7 == 0 ? 9 : 1 + (h >> 53) % 2)},
           {"UDV1", "Grade " + std::to_string(1 + h % 4)}},
          seed("Kova2k_Teacher", s, y, n));
    }
  }

  void write_enrolment(const School& s, int y) {
    const std::string& year = year_text(y);
    // The names of the group and item columns are passed in because their spelling differs between
    // the tables. Group and item together give the seed's row number, such as 104 for group 1,
    // item 4.
    auto classes_of = [&](const char* table, const char* group, int g, const char* item, int i) {
      put(table, {{"SchCode", s.code}, {"Ac_Year", year}, {group, g}, {item, i}}, seed(table, s, y, g * 100 + i));
    };
    // sections, enrolment by caste (General, SC, ST, OBC), minority enrolment out of the total
    classes_of("Kova2k_Enrolment09", "ITEMIDGROUP", 0, "CasteId", 0);
    for (int c = 1; c <= 4; ++c) classes_of("Kova2k_Enrolment09", "ITEMIDGROUP", 1, "CasteId", c);
    classes_of("Kova2k_Enrolment09", "ITEMIDGROUP", 2, "CasteId", 5);
    for (int c = 1; c <= 5; ++c) classes_of("Kova2k_Attendance09", "ItemIdGroup", 1, "CasteId", c);
    classes_of("Kova2k_Attendance09", "ItemIdGroup", 2, "CasteId", 5);
    for (int i = 1; i <= 4; ++i) classes_of("Kova2k_Repeaters", "ItemIdGroup", 1, "ItemId", i);
    classes_of("Kova2k_Repeaters", "ItemIdGroup", 2, "ItemId", 5);
    for (int i = 1; i <= 3; ++i) classes_of("Kova2k_Repeaters", "ItemIdGroup", 3, "ItemId", i);
    // The two types always differ, because ids 3 apart never have the same remainder by 7, so the
    // school gets no type twice. School 5 has types 6 and 2.
    for (int type : {s.id % 7 + 1, (s.id + 3) % 7 + 1})
      put("Kova2k_Disability09", {{"SchCode", s.code}, {"Ac_Year", year}, {"DISABILITY_TYPE", type}},
          seed("Kova2k_Disability09", s, y, type));
    put("Kova2k_EnrolAge2", {{"SchCode", s.code}, {"Ac_Year", year}}, seed("Kova2k_EnrolAge2", s, y));
    for (int item = 1; item <= 4; ++item)
      put("Kova2k_Examination09", {{"SchCode", s.code}, {"Ac_Year", year}, {"ITEMID", item}},
          seed("Kova2k_Examination09", s, y, item));
    put("Kova2k_EnrMedInstr", {{"SchCode", s.code}, {"Ac_Year", year}, {"MEDSEQ", 1}, {"MEDINSTR", medium(s)}},
        seed("Kova2k_EnrMedInstr", s, y, 1));
    // Any second medium gets a row here, including the codes 98, 99 and 30.
    if (int second = second_medium(s))
      put("Kova2k_EnrMedInstr", {{"SchCode", s.code}, {"Ac_Year", year}, {"MEDSEQ", 2}, {"MEDINSTR", second}},
          seed("Kova2k_EnrMedInstr", s, y, 2));
    write_age_by_caste(s, y);
    write_incentives(s, y);
    // Only for schools whose lowest class is 1.
    if (classes(s)[0] == 1)
      put("Kova2k_NewAdmGrd1", {{"SchCode", s.code}, {"Ac_Year", year}}, seed("Kova2k_NewAdmGrd1", s, y));
  }

  // All categories (caste 0) by age, two castes, and for some schools rows whose caste is unknown.
  void write_age_by_caste(const School& s, int y) {
    auto row = [&](Value caste, int age, int n) {
      put("Kova2k_EnrAgeByCaste", {{"SchCode", s.code}, {"Ac_Year", year_text(y)}, {"CasteId", caste}, {"AgeId", age}},
          seed("Kova2k_EnrAgeByCaste", s, y, n));
    };
    for (int age = 5; age <= 7; ++age) row(0, age, age);
    // The two castes lie 2 apart modulo 5 and so differ; school 4 gets 5 and 2. Both are at least
    // 1, which keeps them clear of the rows of caste 0.
    for (int caste : {1 + s.id % 5, 1 + (s.id + 2) % 5})
      for (int age = 6; age <= 7; ++age) row(caste, age, caste * 100 + age);
    if (s.id % 3 == 0) row(Value(), 6, 999);
  }

  void write_incentives(const School& s, int y) {
    for (int grade : {5, 8}) {
      // Grade 8 is left out where the school ends before class 8.
      if (grade == 8 && classes(s)[1] < 8) continue;
      // Type 3 occurs only in grade 5 of schools with an even id, so the number of rows differs
      // between schools.
      for (int type = 1; type <= (grade == 5 && s.id % 2 == 0 ? 3 : 2); ++type)
        put("Kova2k_Incentives09",
            {{"SchCode", s.code}, {"Ac_Year", year_text(y)}, {"GRADEPRUPR", grade}, {"INCENT_TYPE", type}},
            seed("Kova2k_Incentives09", s, y, grade * 10 + type));
    }
  }

  void write_facilities(const School& s, int y) {
    const std::string& year = year_text(y);
    // The year is part of the draw, so unlike the attributes in the master row these values change
    // from year to year.
    const auto h = trait(s, 20 + y);
    put("Kova2k_MDM",
        {{"SchCode", s.code},
         {"Ac_Year", year},
         {"SUPPLIER_NAME", h % 3 == 0   ? district_text("Annapūrṇā Self Help Group")
                           : h % 3 == 1 ? "Mahila Samiti, Ward 2"
                                        : "\"Akshaya\" Kitchen"},
         {"MDM_MAINTAINER", number_or_null(nulls(s), static_cast<long long>(h % 7 == 6 ? 9 : h % 6))},
         {"TAGGED_YN", yes_no(s, 30)},
         {"KITSHED", static_cast<long long>(1 + (h >> 4) % 4)},
         {"FUEL_USED", number_or_null(nulls(s), 1 + static_cast<long long>((h >> 8) % 4))},
         {"WATER_YN", yes_no(s, 31)},
         {"MEALSINSCH", static_cast<long long>(1 + (h >> 12) % 3)},
         {"NPEGEL_YN", yes_no(s, 32)},
         {"KGBV_MODEL", number_or_null(nulls(s), 1 + static_cast<long long>((h >> 16) % 4))},
         {"UTENSILS_YN", yes_no(s, 33)},
         {"KITDEVGRANT_YN", yes_no(s, 34)}},
        seed("Kova2k_MDM", s, y));
    // The text of each year must start with its number, since std::stoi throws on one that does
    // not: "2009-10" gives 2009.
    put("Kova2k_RTEInfo",
        {{"SchCode", s.code},
         {"Ac_Year", year},
         {"workdays_pr", static_cast<long long>(200 + h % 30)},
         {"workdays_upr", static_cast<long long>(220 + h % 20)},
         {"schhrschild_pr", 4.5 + static_cast<double>(h % 3) / 2},
         {"schhrschild_upr", 5.5},
         {"schhrstch_pr", 6.0},
         {"schhrstch_upr", 6.5},
         {"smcbank", "State Bank, \"Main\" Branch"},
         {"smcbankbranch", block_name(s.block)},
         {"smcacno", pad(static_cast<int>(h % 100000000), 11)},
         {"ifsccode", "DEMO0" + pad(static_cast<int>(h % 1000000), 6)},
         {"txtbkmnth", static_cast<long long>(1 + h % 12)},
         {"txtbkyear", std::stoi(year_text(y).substr(0, 4))},
         {"acstartmnth", 4}},
        seed("Kova2k_RTEInfo", s, y));
    for (int item = 1; item <= 3; ++item)
      put("Kova2k_TxtBkTleSports", {{"SchCode", s.code}, {"Ac_Year", year}, {"itemid", item}},
          seed("Kova2k_TxtBkTleSports", s, y, item));
  }

  void write_caste_medium(const School& s, int y) {
    const int last = static_cast<int>(options_.years.size()) - 1;
    // With a single year that year is also the last, so school 1 does have its rows then.
    if (s.special == 6 || (s.id == 1 && y != last)) return;
    std::vector<int> media = {medium(s)};
    // Only English counts as a second medium here; the special codes 98, 99 and 30 add no row.
    if (second_medium(s) == kEnglish) media.push_back(kEnglish);
    for (std::size_t m = 0; m < media.size(); ++m)
      put("Kova2k_EnrCasteMedium",
          {{"SCHCODE", s.code},
           {"AC_YEAR", year_text(y)},
           {"MEDIUM", media[m]},
           {"SCHMGT", management(s)},
           {"SCHCAT", category(s)},
           {"RURURB", nulls(s) ? Value() : Value(urban(s) ? 2 : 1)},
           {"CLCODE", villages_[s.village].cluster},
           {"SCHTYPE", nulls(s) ? Value() : Value(3)},
           {"CHKBIT", 0}},
          seed("Kova2k_EnrCasteMedium", s, y, static_cast<int>(m)));
  }

  // Supplementary values and the tables exported whole for a year.
  void write_year_tables(const School& s, int y) {
    const std::string& year = year_text(y);
    for (const auto& v : kSuppVariables) {
      // Drawn per school, year and variable. About a third of the values are left out, so readers
      // meet variables without an entry.
      const auto h = mix(seed("Kova2k_SuppVarEntry", s, y, v.id));
      if (h % 3 == 0) continue;
      std::string value = v.type == 1   ? std::to_string(h % 100)
                          : v.id == 199 ? "Visited; \"good\""
                                        : district_text(std::string("Śrī ") + kBlocks[s.block].name);
      put("Kova2k_SuppVarEntry", {{"SchCode", s.code}, {"Ac_Year", year}, {"VarId", v.id}, {"VarValue", value}});
    }
    // True of categories 3 and 5. Schools 0 to 2 are always of category 3, so the table is never
    // left empty.
    if (classes(s)[1] == 12)
      for (int group = 1; group <= 3; ++group)
        put("Kova2k_ENRBYSUBJECTGRP", {{"SchCode", s.code}, {"Ac_Year", year}, {"SubjectGrp", group}},
            seed("Kova2k_ENRBYSUBJECTGRP", s, y, group));
    const int medium_code = medium(s);
    put("Kova2k_TCHCASTEMEDIUM", {{"SchCode", s.code}, {"Ac_Year", year}, {"Medium", medium_code}},
        seed("Kova2k_TCHCASTEMEDIUM", s, y));
    for (int category = 1; category <= 2; ++category)
      put("Kova2k_TCHCATMEDIUM",
          {{"SchCode", s.code}, {"Ac_Year", year}, {"Medium", medium_code}, {"Category", category}},
          seed("Kova2k_TCHCATMEDIUM", s, y, category));
  }

  sql::Transaction& session_;
  // References only: the session and the options must outlive the object, as they do in
  // create_demo.
  const DemoOptions& options_;
  int schools_per_village_ = 5;
  // Schools refer to villages by index, so the order must not change once lay_out has placed them.
  std::vector<Village> villages_;
  std::vector<School> schools_;
  std::vector<std::vector<int>> year_schools_;  // ids of the schools of each year
  // Cluster codes already written, so that a cluster gets one row however many villages it has.
  std::set<std::string> clusters_;
  std::map<std::string, std::string> panchayats_;  // code -> name
  // Sorted by table name, which makes the order of the final flushes the same in each run.
  std::map<std::string, std::unique_ptr<TableWriter>> writers_;
  std::string error_;
};

}  // namespace

int create_demo(sql::Transaction& session, const DemoOptions& options, std::string* error) {
  Demo demo(session, options);
  // Unsuitable options end here, before the schema is created.
  if (std::string wrong = demo.lay_out(); !wrong.empty()) return fail(error, wrong);
  if (create_main_schema(session, error) != 1 || demo.write(error) != 1) return -1;
  // The server account is made only on PostgreSQL and only when one is named. The district is
  // already committed by then, so a failure here is reported but does not take the rows back.
  if (!same_ignoring_case(session.dialect(), "postgresql") || options.server_account.empty()) return 1;
  return create_server_account(session, options.server_account, options.admin_password, error);
}

}  // namespace kova::schema
