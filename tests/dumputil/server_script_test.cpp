// Reading the restore tool's script into its entries: headings, statements,
// rows, the settings between entries, and what the tool never writes.
#include <gtest/gtest.h>

#include "dumputil/server_script.h"

namespace kova::dumputil {
namespace {

// As the restore tool prints an archive: its fence, settings, a table, its
// rows (one of them a text that looks like a heading), a constraint, grants.
const char* const kScript =
    "--\n-- PostgreSQL database dump\n--\n\n\\restrict abc\n\n"
    "SET statement_timeout = 0;\nSELECT pg_catalog.set_config('search_path', '', false);\n\n"
    "--\n-- Name: kova2k_block; Type: TABLE; Schema: public; Owner: -\n--\n\n"
    "CREATE TABLE public.kova2k_block (\n    blkcd character varying(2) NOT NULL\n);\n\n\n"
    "SET default_table_access_method = heap;\n\n"
    "--\n-- Data for Name: kova2k_block; Type: TABLE DATA; Schema: public; Owner: -\n--\n\n"
    "COPY public.kova2k_block (blkcd) FROM stdin;\n01\n--\n-- Name: x; Type: TRIGGER; Schema: public; Owner: -\n"
    "\\.\n\n\n"
    "--\n-- Name: kova2k_block kova2k_block_pkey; Type: CONSTRAINT; Schema: public; Owner: -\n--\n\n"
    "ALTER TABLE ONLY public.kova2k_block\n    ADD CONSTRAINT kova2k_block_pkey PRIMARY KEY (blkcd);\n\n\n"
    "--\n-- Name: TABLE kova2k_block; Type: ACL; Schema: public; Owner: -\n--\n\n"
    "GRANT SELECT ON TABLE public.kova2k_block TO connect;\nGRANT UPDATE ON TABLE public.kova2k_block TO "
    "resource;\n\n\n"
    "--\n-- PostgreSQL database dump complete\n--\n\n\\unrestrict abc\n\n";

TEST(RestoreScript, ReadsEntriesRowsAndTheSettingsBetweenThem) {
  RestoreScript script;
  std::string error;
  ASSERT_TRUE(read_restore_script(kScript, script, &error)) << error;
  // Only what stands before the first heading lands here, one item for each statement. The later
  // SET line belongs to an entry.
  EXPECT_EQ(script.settings, (std::vector<std::string>{"SET statement_timeout = 0;",
                                                       "SELECT pg_catalog.set_config('search_path', '', false);"}));
  // TABLE, TABLE DATA, CONSTRAINT and ACL make four. A reader that took the "-- Name: x" line
  // among the rows for a heading would find five. The count must hold before the indexes 0 to 3
  // are used below.
  ASSERT_EQ(script.entries.size(), 4u);
  const auto& table = script.entries[0];
  EXPECT_EQ(table.type, "TABLE");
  EXPECT_EQ(table.schema, "public");
  EXPECT_EQ(table.tag, "kova2k_block");
  // The line breaks inside the statement and its semicolon are kept, while the blank lines after
  // it are dropped.
  EXPECT_EQ(table.statement, "CREATE TABLE public.kova2k_block (\n    blkcd character varying(2) NOT NULL\n);");
  // This SET stands after the table's statement and before the next heading, so it is kept with
  // the entry it follows and not in that entry's statement.
  EXPECT_EQ(table.settings, std::vector<std::string>{"SET default_table_access_method = heap;"});
  const auto& rows = script.entries[1];
  EXPECT_EQ(rows.type, "TABLE DATA");
  EXPECT_TRUE(rows.copy);
  // The statement ends with the COPY line. The end mark is in neither the statement nor the rows.
  EXPECT_EQ(rows.statement, "COPY public.kova2k_block (blkcd) FROM stdin;");
  // Rows are data to their end mark, whatever they look like.
  EXPECT_EQ(rows.rows, "01\n--\n-- Name: x; Type: TRIGGER; Schema: public; Owner: -\n");
  EXPECT_EQ(script.entries[2].tag, "kova2k_block kova2k_block_pkey");
  EXPECT_EQ(script.entries[3].type, "ACL");
  // Two grants under one heading stay one statement of one entry, and statement_lines parts them
  // again.
  EXPECT_EQ(statement_lines(script.entries[3].statement).size(), 2u);
}

TEST(RestoreScript, RefusesWhatTheRestoreToolNeverWrites) {
  // The heading is well formed, so in the two cases that use it the refusal must come from what
  // follows it.
  const std::string heading = "--\n-- Name: t; Type: TABLE DATA; Schema: public; Owner: -\n--\n\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a client command", "SET a = 1;\n\\! rm -rf /\n"},
      {"a statement before the first entry", "DROP TABLE x;\n"},
      {"rows without their end mark", heading + "COPY public.t (a) FROM stdin;\n1\n"},
      {"a statement after the rows", heading + "COPY public.t (a) FROM stdin;\n1\n\\.\nDROP TABLE x;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreScript script;
    std::string error;
    EXPECT_FALSE(read_restore_script(c.text, script, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kova::dumputil
