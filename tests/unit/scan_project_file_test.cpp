#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "scan/project_file.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

// The root's start tag.
std::string Open() {
  return "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\">";
}

// A project document: Open(), body, the closing tag.
std::string ProjectXml(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + Open() + "\n" + body +
         "\n</project>\n";
}

std::string Target(const std::string& attributes, const std::string& input) {
  return "<target " + attributes + "><inputfile value=\"" + input +
         "\"/><outputfile value=\"out\"/></target>";
}

// The project a test case writes: input file main.pb, two listed files.
std::string DemoXml() {
  return ProjectXml(
      "<section name=\"config\"><options closefiles=\"1\" name=\"Demo\"/></section>\n"
      "<section name=\"files\">\n"
      "  <file name=\"main.pb\"><config load=\"0\" scan=\"1\"/><fingerprint md5=\"0123\"/></file>\n"
      "  <file name=\"include\\gui.pbi\"><config load=\"0\"/></file>\n"
      "</section>\n"
      "<section name=\"targets\">" +
      Target("name=\"Default Target\" enabled=\"1\" default=\"1\"", "main.pb") + "</section>");
}

TEST(ParseProject, ReadsTheFilesAndTheDefaultTargetsInput) {
  const std::optional<Project> project = ParseProject(DemoXml());
  ASSERT_TRUE(project);
  EXPECT_EQ(project->InputFile, "main.pb");
  EXPECT_EQ(project->Files, (std::vector<std::string>{"main.pb", "include\\gui.pbi"}));
}

TEST(ParseProject, PicksTheDefaultTarget) {
  struct Case {
    std::string targets;
    std::string input;
  } cases[] = {
      // The default one need not be first, and only "1" makes it the default.
      {Target("name=\"Win\" default=\"0\"", "win.pb") +
           Target("name=\"Linux\" default=\"1\"", "linux.pb") +
           Target("name=\"Mac\" default=\"1\"", "mac.pb"),
       "linux.pb"},
      {Target("name=\"A\" default=\"yes\"", "a.pb") + Target("name=\"B\" default=\" 1\"", "b.pb"),
       "a.pb"},
      // No default: the first target.
      {Target("name=\"A\"", "a.pb") + Target("name=\"B\"", "b.pb"), "a.pb"},
      {Target("name=\"A\" default=\"0\"", "a.pb") + Target("name=\"B\" default=\"0\"", "b.pb"),
       "a.pb"},
      // The default target without an input file gives none, even when
      // another target has one.
      {Target("name=\"A\"", "a.pb") + "<target name=\"B\" default=\"1\"><outputfile value=\"b\"/>"
                                      "</target>",
       ""},
      {"<target name=\"A\" default=\"1\"><inputfile value=\"\"/></target>", ""},
      {"<target name=\"A\" default=\"1\"><inputfile/></target>", ""},
      // Only the target's own inputfile element counts, and the first one.
      {"<target name=\"A\" default=\"1\"><options><inputfile value=\"deep.pb\"/></options>"
       "</target>",
       ""},
      {"<target name=\"A\"><inputfile value=\"first.pb\"/><inputfile value=\"second.pb\"/>"
       "</target>",
       "first.pb"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::optional<Project> project = ParseProject(ProjectXml(c.targets));
    ASSERT_TRUE(project) << c.targets;
    EXPECT_EQ(project->InputFile, c.input) << c.targets;
  }
}

TEST(ParseProject, DecodesEntitiesAndSkipsWhatIsNoElement) {
  const std::optional<Project> project = ParseProject(
      "\xEF\xBB\xBF<?xml version='1.0'?>\n"
      "<!-- written by hand <file name=\"no.pb\"/> -->\n"
      "<!DOCTYPE project [ <!ENTITY x \"a>b\"> <!-- ] > --> ]>\n"
      "<project xmlns='http://www.purebasic.com/namespace'>\n"
      "  <file name=\"a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;.pb\"/>\n"
      "  <file name = 'it&apos;s \"here\".pb' ></file >\n"
      "  <file name=\"&#65;&#x42;&#x00063;&#xe9;&#x20AC;&#x1F600;.pb\"/>\n"
      "  <file\tname=\"\"/>\n"
      "  <file/>\n"
      "  Text & more > less <![CDATA[ <file name=\"no.pb\"/> ]]> text\n"
      "  <?pi <file name=\"no.pb\"/> ?>\n"
      "  <target><inputfile value=\"..\\My &amp; Co\\main.pb\"/></target>\n"
      "</project>\n"
      "<!-- after the root -->\n<?pi?>\n  \n");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->Files,
            (std::vector<std::string>{"a&b <c> \"d\" 'e'.pb", "it's \"here\".pb",
                                      "ABc\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.pb", ""}));
  EXPECT_EQ(project->InputFile, "..\\My & Co\\main.pb");
}

TEST(ParseProject, OtherDocumentsAreNoProject) {
  const std::string inside =
      "<file name=\"main.pb\"/><target><inputfile value=\"main.pb\"/></target>";
  const std::string documents[] = {
      "<projet xmlns=\"http://www.purebasic.com/namespace\">" + inside + "</projet>",
      "<Project xmlns=\"http://www.purebasic.com/namespace\">" + inside + "</Project>",
      "<project xmlns=\"http://www.purebasic.com/namespace/\">" + inside + "</project>",
      "<project xmlns=\"http://example.com/namespace\">" + inside + "</project>",
      "<project>" + inside + "</project>",
      "<project xmlns:pb=\"http://www.purebasic.com/namespace\">" + inside + "</project>",
      "<root>" + Open() + inside + "</project></root>",
  };
  for (const std::string& document : documents) {
    EXPECT_FALSE(ParseProject(document)) << document;
  }
}

// A project whose elements are nested depth deep, the root included.
std::string Nested(std::size_t depth) {
  std::string xml = Open();
  for (std::size_t i = 1; i < depth; ++i) xml += "<a>";
  for (std::size_t i = 1; i < depth; ++i) xml += "</a>";
  return xml + "</project>";
}

TEST(ParseProject, MalformedDocumentsCannotBeParsed) {
  using std::string_literals::operator""s;
  const std::string body = "<file name=\"main.pb\"/>";
  // Each case is a well-formed project with one fault put in; the well-formed
  // ones are checked too, so that a case fails for its fault alone.
  struct Case {
    std::string good;
    std::string bad;
  } cases[] = {
      // Truncated, anywhere.
      {ProjectXml(body), ProjectXml(body).substr(0, 60)},
      {ProjectXml(body), Open() + body},
      {ProjectXml(body), Open() + "<file name=\"main.pb\""s},
      {ProjectXml(body), Open() + "<file name=\"main.pb"s},
      {ProjectXml(body), ProjectXml(body + "<!-- open comment")},
      {ProjectXml(body), ProjectXml(body + "<![CDATA[ open")},
      {ProjectXml(body), ProjectXml(body) + "<?pi open"},
      {ProjectXml(body), "<!DOCTYPE project [ <!ENTITY x \"y\"> " + ProjectXml(body)},
      // Tags that do not match.
      {ProjectXml("<a><b></b></a>"), ProjectXml("<a><b></a></b>")},
      {ProjectXml("<a></a>"), ProjectXml("<a></A>")},
      {ProjectXml("<a></a>"), ProjectXml("<a></a></a>")},
      {ProjectXml("<a></a>"), ProjectXml("<a>")},
      {ProjectXml("<a></a>"), ProjectXml("<a></ a>")},
      {ProjectXml("<a></a>"), ProjectXml("<a></a b>")},
      {ProjectXml("<a/>"), ProjectXml("< a/>")},
      {ProjectXml("<a/>"), ProjectXml("<1a/>")},
      {ProjectXml("<a/>"), ProjectXml("<a/ >")},
      // Bad attribute syntax.
      {ProjectXml(body), ProjectXml("<file name=main.pb/>")},
      {ProjectXml(body), ProjectXml("<file name/>")},
      {ProjectXml(body), ProjectXml("<file name=\"main.pb'/>")},
      {ProjectXml(body), ProjectXml("<file name=\"a\"scan=\"1\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"a\" name=\"b\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"a<b\"/>")},
      {ProjectXml(body), ProjectXml("<file =\"a\"/>")},
      // References that name nothing, or no character XML allows.
      {ProjectXml(body), ProjectXml("<file name=\"a&b.pb\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&nbsp;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&AMP;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&amp\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#x;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#X41;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#65\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#0;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#1;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#xD800;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#x110000;\"/>")},
      {ProjectXml(body), ProjectXml("<file name=\"&#4294967361;\"/>")},  // 2^32 + 65
      // What lies outside the root.
      {ProjectXml(body), ProjectXml(body) + "<project/>"},
      {ProjectXml(body), ProjectXml(body) + "text"},
      {ProjectXml(body), "text" + ProjectXml(body)},
      {ProjectXml(body), "<![CDATA[x]]>" + ProjectXml(body)},
      {ProjectXml(body), ProjectXml("<!DOCTYPE project>" + body)},
      {"<!DOCTYPE project>" + ProjectXml(body), "<!DOCTYPE a><!DOCTYPE b>" + ProjectXml(body)},
      {ProjectXml(body), ""},
      {ProjectXml(body), "  \n"},
      {ProjectXml(body), "<?xml version=\"1.0\"?><!-- nothing else -->"},
      // Bytes that are no XML at all.
      {ProjectXml(body), "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s},
      {ProjectXml(body), ProjectXml("<\0file name=\"a\"/>"s)},
      {ProjectXml(body), "\xFF\xFE<\0p\0r\0o\0j\0"s},
      {ProjectXml(body), "<<<>>>"},
      // Nested deeper than the bound.
      {Nested(kMaxProjectNesting), Nested(kMaxProjectNesting + 1)},
      {Nested(kMaxProjectNesting), Nested(100000)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ParseProject(c.good)) << c.good;
    EXPECT_FALSE(ParseProject(c.bad)) << c.bad;
  }
}

class ProjectFileTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return scratch_.Write(name, content);
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  ScratchFolder scratch_;
};

TEST_F(ProjectFileTest, TheInputFileIsFoundFromTheProjectsFolder) {
  Write("src/main.pb", "");
  Write("proj/app.pb", "");
  Write("proj/Sub Dir/Start.pb", "");
  struct Case {
    std::string input;
    std::string expected;  // relative to the scratch folder unless absolute
  } cases[] = {
      {"app.pb", "proj/app.pb"},
      {"./app.pb", "proj/app.pb"},
      {"..\\src\\Main.pb", "src/main.pb"},
      {"..\\SRC\\main.PB", "src/main.pb"},
      {"sub dir\\start.pb", "proj/Sub Dir/Start.pb"},
      {Path("src/main.pb"), "src/main.pb"},
      // Not found: the name as joined, for the caller to report.
      {"..\\src\\none.pb", "proj/..\\src\\none.pb"},
      {"/nowhere/main.pb", "/nowhere/main.pb"},
  };
  for (const Case& c : cases) {
    const std::string project =
        Write("proj/demo.pbp", ProjectXml(Target("name=\"Default\" default=\"1\"", c.input)));
    const std::string expected = c.expected.front() == '/' ? c.expected : Path(c.expected);
    EXPECT_EQ(ProjectMainSource(project), expected) << c.input;
  }
}

TEST_F(ProjectFileTest, OnlyAReadableProjectWithAnInputFileHasAMainSource) {
  Write("main.pb", "");
  const std::string project = ProjectXml(Target("name=\"T\"", "main.pb"));
  EXPECT_EQ(ProjectMainSource(Write("upper.PBP", project)), Path("main.pb"));
  EXPECT_EQ(ProjectMainSource(Write("mixed.Pbp", project)), Path("main.pb"));
  struct Case {
    std::string name;
    std::string content;
  } cases[] = {
      {"project.pb", project},
      {"project.pbp.bak", project},
      {"project.xml", project},
      {"no-input.pbp", ProjectXml("<target name=\"T\"><outputfile value=\"x\"/></target>")},
      {"no-target.pbp", ProjectXml("<file name=\"main.pb\"/>")},
      {"other.pbp", "<project><target><inputfile value=\"main.pb\"/></target></project>"},
      {"broken.pbp", project.substr(0, project.size() - 5)},
      {"empty.pbp", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProjectMainSource(Write(c.name, c.content)), std::nullopt) << c.name;
  }
  EXPECT_EQ(ProjectMainSource(Path("missing.pbp")), std::nullopt);
  ASSERT_EQ(::mkdir(Path("folder.pbp").c_str(), 0700), 0);
  EXPECT_EQ(ProjectMainSource(Path("folder.pbp")), std::nullopt);
  ASSERT_EQ(::mkfifo(Path("fifo.pbp").c_str(), 0600), 0);
  EXPECT_EQ(ProjectMainSource(Path("fifo.pbp")), std::nullopt);
}

TEST_F(ProjectFileTest, AFileOfTheOpenProjectStandsForItsMainSource) {
  const std::string main = Write("proj/src/main.pb", "");
  Write("proj/include/Gui.pbi", "");
  Write("proj/include/other.pbi", "");
  Write("proj/tools.pbi", "");
  Write("elsewhere/tools.pbi", "");
  ASSERT_EQ(::symlink(Path("proj/include").c_str(), Path("link").c_str()), 0);
  // The main source is not listed: it counts all the same.
  const std::string project =
      Write("proj/demo.pbp", ProjectXml("<file name=\"include\\gui.pbi\"/>"
                                        "<file name=\"tools.pbi\"/>"
                                        "<file name=\"missing.pbi\"/>" +
                                        Target("name=\"T\"", "src\\Main.pb")));
  const std::string unreadable = Path("proj/gone.pbp");
  const std::string notAProject = Write("proj/notes.pbp", "<notes/>");
  const std::string lostMain = Write(
      "proj/lost.pbp", ProjectXml("<file name=\"tools.pbi\"/>" + Target("name=\"T\"", "gone.pb")));
  struct Case {
    std::string passed;
    std::string env;
    std::string expected;
  } cases[] = {
      // Listed, under any spelling of the same file.
      {Path("proj/include/Gui.pbi"), project, main},
      {Path("proj/include/../include/Gui.pbi"), project, main},
      {Path("link/Gui.pbi"), project, main},
      {Path("proj/tools.pbi"), project, main},
      // The main source itself.
      {main, project, main},
      {Path("proj/src/./main.pb"), project, main},
      // Not of this project, even under a listed name.
      {Path("proj/include/other.pbi"), project, Path("proj/include/other.pbi")},
      {Path("elsewhere/tools.pbi"), project, Path("elsewhere/tools.pbi")},
      {Path("proj/missing.pbi"), project, Path("proj/missing.pbi")},
      // A project whose main source is gone still stands for it: scanning
      // the file alone would pass for the whole program.
      {Path("proj/tools.pbi"), lostMain, Path("proj/gone.pb")},
      {Path("proj/include/Gui.pbi"), lostMain, Path("proj/include/Gui.pbi")},
      // No project open, or none that can be used.
      {Path("proj/include/Gui.pbi"), "", Path("proj/include/Gui.pbi")},
      {Path("proj/include/Gui.pbi"), unreadable, Path("proj/include/Gui.pbi")},
      {Path("proj/include/Gui.pbi"), notAProject, Path("proj/include/Gui.pbi")},
      {Path("proj/include/Gui.pbi"), Path("proj"), Path("proj/include/Gui.pbi")},
      // The project file itself, with or without one open.
      {project, "", main},
      {project, notAProject, main},
      {notAProject, project, notAProject},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainFileForTool(c.passed, c.env), c.expected) << c.passed << " with " << c.env;
  }
}

// An include file started on its own finds the project that lists it in
// its folder or up to three above; nothing farther up, nothing that does
// not list it, nothing for a file that is not there.
TEST_F(ProjectFileTest, AFileFindsTheProjectThatListsIt) {
  const std::string gui = Write("p/include/gui.pbi", "");
  const std::string main = Write("p/main.pb", "");
  const std::string deep = Write("p/a/b/c/deep.pbi", "");
  const std::string deeper = Write("p/a/b/c/d/deeper.pbi", "");
  const std::string stray = Write("p/include/stray.pbi", "");
  const std::string project = Write(
      "p/demo.pbp",
      ProjectXml("<section name=\"files\"><file name=\"include\\gui.pbi\"/>"
                 "<file name=\"a/b/c/deep.pbi\"/><file name=\"a/b/c/d/deeper.pbi\"/></section>\n"
                 "<section name=\"targets\">" +
                 Target("name=\"T\" default=\"1\"", "main.pb") + "</section>"));
  // A project nearer the file that lists other files only; a file that is
  // no project at all.
  Write("p/include/other.pbp",
        ProjectXml("<section name=\"files\"><file name=\"x.pb\"/></section>\n"
                   "<section name=\"targets\">" +
                   Target("name=\"T\" default=\"1\"", "x.pb") + "</section>"));
  Write("p/include/broken.pbp", "<project");
  // A project too large to be one is not read (it would list gui.pbi).
  Write("p/include/huge.pbp",
        ProjectXml("<section name=\"files\"><file name=\"gui.pbi\"/></section>\n"
                   "<section name=\"targets\">" +
                   Target("name=\"T\" default=\"1\"", "gui.pbi") + "</section>") +
            std::string(kMaxProjectFileBytes, ' '));
  struct Case {
    std::string file;
    std::optional<std::string> project;
  } cases[] = {
      {gui, project},          // one folder up, listed as include\gui.pbi
      {main, project},         // its main source, in its own folder
      {deep, project},         // three folders up
      {deeper, std::nullopt},  // four folders up: too far
      {stray, std::nullopt},   // listed by no project
      {Path("p/nothing.pb"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<ProjectOfFile> found = FindProjectOfFile(c.file);
    ASSERT_EQ(found.has_value(), c.project.has_value());
    if (!found) continue;
    EXPECT_EQ(found->ProjectPath, *c.project);
    EXPECT_EQ(found->MainSource, main);
  }
  // Relative to the working folder, as the batch command line takes files.
  char* here = ::getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  ASSERT_EQ(::chdir(Path("p/include").c_str()), 0);
  const std::optional<ProjectOfFile> relative = FindProjectOfFile("gui.pbi");
  EXPECT_EQ(::chdir(here), 0);
  std::free(here);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->MainSource, main);
}

}  // namespace
}  // namespace pbz
