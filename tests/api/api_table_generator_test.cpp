// The generator of the API table's lists (cmake/ocm_api_tables.py), run on
// copies of the table with one row edited: an edit of a row's columns is all
// it takes to change what the lists say, and a row that contradicts itself
// or the table stops the build with the row named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the table generator as a separate process and judges it by its exit status, its messages
// and the lists it writes. The fixture reads the table into a string, edit() patches that string,
// generate() writes it out and runs the script on it, and output() and errors() read the results
// back. Edits therefore come before generate(), and they add up over several runs within one test.
// A file that cannot be opened reads as empty text, which is how SetUp notices a missing table.
std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ApiTableGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs of the suite on one machine apart.
    dir = fs::path(::testing::TempDir()) /
          (std::string("ocm_api_tables_") + info->name() + "_" + std::to_string(getpid()));
    // A directory left by an interrupted run with the same process id would otherwise offer its
    // old lists to output().
    fs::remove_all(dir);
    // A parameterized test's name holds a slash, as in TheRowAndSaysWhy/UnknownClass, so the path
    // gains a level and both levels have to be made.
    fs::create_directories(dir);
    table = readFile(LARK_API_TABLE);
    ASSERT_FALSE(table.empty());
  }
  void TearDown() override { fs::remove_all(dir); }

  // Replaces the one occurrence of from in the table.
  void edit(const std::string &from, const std::string &to) {
    const size_t at = table.find(from);
    // Text that is absent, or found twice by the next check, would edit nothing or perhaps the
    // wrong row. These assertions leave only edit(), but the failure is already recorded against
    // the test.
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(table.find(from, at + 1), std::string::npos) << from;
    table.replace(at, from.size(), to);
  }
  // Runs the generator on the edited table; its exit status.
  int generate() {
    // The stream is a temporary that closes at the end of this statement, so the whole table is on
    // disk before the script opens it.
    std::ofstream(dir / "table.def", std::ios::binary) << table;
    const std::string command = std::string(LARK_PYTHON) + " " + LARK_API_GENERATOR + " " +
                                (dir / "table.def").string() + " " + (dir / "out").string() + " 2>" +
                                (dir / "errors.txt").string();
    // On POSIX this is a wait status, where an exit code of 1 comes back as 256, so callers
    // compare it only with zero.
    return std::system(command.c_str());
  }
  std::string output(const char *name) { return readFile(dir / "out" / name); }
  std::string errors() { return readFile(dir / "errors.txt"); }

  fs::path dir;
  std::string table;
};

// Two rounds share one output directory: the first builds the lists with unbuilt columns, the
// second with the functions restored. The second run must replace the first run's lists, or the
// old entries would still be found.
TEST_F(ApiTableGenerator, OneRowEditBuildsAnEntryInEveryList) {
  // Every row has a built column now, so the copy first takes glPushAttrib's
  // row back to unbuilt in both columns, and glBitmap's compile column.
  edit("glPushAttrib, (GLbitfield mask), (mask), 4, state, named, vtOcm_glPushAttrib, vtDlm_compilePushAttrib)",
       "glPushAttrib, (GLbitfield mask), (mask), 4, state, named, unbuilt, unbuilt)");
  edit("28, draw, named, vtOcm_glBitmap, vtDlm_compileBitmap)", "28, draw, named, vtOcm_glBitmap, unbuilt)");
  ASSERT_EQ(generate(), 0) << errors();
  EXPECT_NE(output("api/ocm_template_rows.def").find("OCM_IMMEDIATE_UNBUILT(glPushAttrib)\n"), std::string::npos);
  EXPECT_NE(output("api/ocm_compile_rows.def").find("OCM_COMPILE_UNBUILT(glPushAttrib)"), std::string::npos);
  // A row belongs under one macro or the other, so finding the unbuilt entry is not enough: the
  // built one must be gone too.
  EXPECT_EQ(output("api/ocm_compile_rows.def").find("OCM_COMPILE(glPushAttrib,"), std::string::npos);
  EXPECT_EQ(output("api/ocm_template_rows.def").find("OCM_IMMEDIATE(glPushAttrib,"), std::string::npos);

  // These edits undo the first two exactly, which brings the string back to the table as SetUp
  // read it.
  edit("glPushAttrib, (GLbitfield mask), (mask), 4, state, named, unbuilt, unbuilt)",
       "glPushAttrib, (GLbitfield mask), (mask), 4, state, named, vtOcm_glPushAttrib, vtDlm_compilePushAttrib)");
  edit("28, draw, named, vtOcm_glBitmap, unbuilt)", "28, draw, named, vtOcm_glBitmap, vtDlm_compileBitmap)");
  ASSERT_EQ(generate(), 0) << errors();
  EXPECT_NE(output("api/ocm_template_rows.def").find("OCM_IMMEDIATE(glPushAttrib, vtOcm_glPushAttrib)\n"),
            std::string::npos);
  EXPECT_NE(output("api/ocm_compile_rows.def").find("OCM_COMPILE(glPushAttrib, vtDlm_compilePushAttrib)\n"),
            std::string::npos);
  EXPECT_EQ(output("api/ocm_template_rows.def").find("OCM_IMMEDIATE_UNBUILT(glPushAttrib)"), std::string::npos);
  EXPECT_NE(output("api/ocm_compile_rows.def").find("OCM_COMPILE(glBitmap, vtDlm_compileBitmap)\n"),
            std::string::npos);
  EXPECT_EQ(output("api/ocm_compile_rows.def").find("OCM_COMPILE_UNBUILT(glBitmap)"), std::string::npos);
}

TEST_F(ApiTableGenerator, ClassAndExportColumnsChooseTheRowsOfTheLists) {
  ASSERT_EQ(generate(), 0) << errors();
  // The comma on each side makes a search match a whole name: ", glNormal3f," does not match an
  // entry for glNormal3fv.
  const std::string latch = output("dsm/dsm_latch_entries.def"), vertex = output("dsm/dsm_vertex_entries.def");
  EXPECT_NE(latch.find(", glColor4usv,"), std::string::npos);
  EXPECT_NE(latch.find(", glIndexubv,"), std::string::npos);
  EXPECT_EQ(latch.find(", glNormal3f,"), std::string::npos);
  EXPECT_NE(vertex.find(", glMaterialiv,"), std::string::npos);
  EXPECT_EQ(vertex.find(", glBegin,"), std::string::npos);
  EXPECT_EQ(vertex.find(", glArrayElement,"), std::string::npos);
  // The two export lists are chosen independently: glColorTableEXT is in the wrapped list alone,
  // glTexImage3DEXT in both.
  const std::string named = output("api/ocm_named_exports.def"), wrapped = output("api/ocm_wrapped_exports.def");
  EXPECT_EQ(named.find(", glColorTableEXT,"), std::string::npos);
  EXPECT_NE(wrapped.find(", glColorTableEXT,"), std::string::npos);
  EXPECT_NE(named.find(", glTexImage3DEXT,"), std::string::npos);
  EXPECT_NE(wrapped.find(", glTexImage3DEXT,"), std::string::npos);
  EXPECT_EQ(output("oglrt/gl11_entries.def").find(", glTexImage3DEXT,"), std::string::npos);
  // The macro's exact text matters here, line continuations included. __VA_OPT__ drops its comma
  // when no extra arguments are given, so X receives (d, GLdouble) without them and (d, GLdouble,
  // a) with one.
  EXPECT_NE(output("api/ocm_type_families.h")
                .find("#define OCM_INDEX_TYPES(X, ...) \\\n  X(d, GLdouble __VA_OPT__(, ) __VA_ARGS__) \\\n"),
            std::string::npos);
}

// One edit that breaks a rule of the table, and a piece of the message it must cause. The what
// text also becomes part of the test's name, so it must be unique and made of letters and digits.
struct BrokenRow {
  const char *what;
  const char *from;
  const char *to;
  const char *complaint;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const BrokenRow &c, std::ostream *out) { *out << c.what; }

class ApiTableGeneratorRejects : public ApiTableGenerator, public ::testing::WithParamInterface<BrokenRow> {};

TEST_P(ApiTableGeneratorRejects, TheRowAndSaysWhy) {
  edit(GetParam().from, GetParam().to);
  EXPECT_NE(generate(), 0);
  EXPECT_NE(errors().find(GetParam().complaint), std::string::npos) << errors();
  // A rejected table must leave no list for a build to pick up. SetUp emptied the directory, so a
  // file found here could only come from this run.
  EXPECT_FALSE(fs::exists(dir / "out" / "api" / "ocm_template_rows.def"));
}

// Each from text must occur exactly once in the table, since edit() insists on it, and the row
// numbers in the complaints follow the table's order. For example, TwoRowsOnOneSlot moves row 121
// from slot 240 to 213, which row 120 already holds, while RowOutOfOrder gives the same row index
// 122 though it still stands at position 121.
const BrokenRow kBrokenRows[] = {
    {"CompileFunctionOfACallThatRunsAtOnce", "(mode), 4, state, named, vtOcm_glRenderMode, -)",
     "(mode), 4, state, named, vtOcm_glRenderMode, vtDlm_compileRenderMode)", "glRenderMode (row 305): compile is -"},
    {"NoCompileEntryForARecordedCall", "20, draw, named, vtOcm_glDrawPixels, vtDlm_compileDrawPixels)",
     "20, draw, named, vtOcm_glDrawPixels, -)", "glDrawPixels (row 154): compile is -"},
    {"PerVertexClassOutsideTheBlock", "(GLenum func, GLclampf ref), (func, ref), 8, state,",
     "(GLenum func, GLclampf ref), (func, ref), 8, vertex,", "glAlphaFunc (row 121): class vertex"},
    {"UnknownClass", "(GLenum mode), (mode), 4, begin, named", "(GLenum mode), (mode), 4, opener, named",
     "glBegin (row 0): unknown class opener"},
    {"RuntimeSlotNotExported", "glFinish, (void), (), 0, draw, named,", "glFinish, (void), (), 0, draw, unexported,",
     "glFinish (row 172): every slot the runtime sees"},
    {"TwoRowsOnOneSlot", "OCM_API_ROW(121, 240,", "OCM_API_ROW(121, 213,", "two rows share a slot"},
    {"RowOutOfOrder", "OCM_API_ROW(121, 240,", "OCM_API_ROW(122, 240,", "index 122 at position 121"},
    {"FamilyStemsOfOtherTypes", "OCM_API_FAMILY(NORMAL, glNormal3)", "OCM_API_FAMILY(NORMAL, glNormal3 glIndex)",
     "family NORMAL: stem glIndex has other types"},
    {"ImmediateNotAName", "glFlush, (void), (), 0, draw, named, vtOcm_glFlush,",
     "glFlush, (void), (), 0, draw, named, 0,", "glFlush (row 173): immediate is neither"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ApiTableGeneratorRejects, ::testing::ValuesIn(kBrokenRows),
                         [](const ::testing::TestParamInfo<BrokenRow> &info) { return info.param.what; });

} // namespace
