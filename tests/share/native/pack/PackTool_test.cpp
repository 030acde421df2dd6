/*
 * Tests the packing tool's command-line parsing and full runs against FakePlatform. The fake gives
 * inputs as fixed bytes or a length of filler, rejects certain paths, returns settable package
 * properties, and keeps the output in memory until commit copies it into `committed`. Runs use a
 * fresh fake with string streams; resources read back from the committed image then check the
 * product code, version resource and manifest. Failing runs must return 1, write one error line
 * and nothing to standard output, and create no output.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ErrorHandling.h"
#include "ExecutionLevel.h"
#include "PackTestImages.h"
#include "PackTool.h"
#include "PeImage.h"
#include "ResourceTree.h"
#include "TestSupport.h"
#include "VersionResource.h"

using namespace pack;
using testing_support::baseMessageOf;

namespace {

// The product code the fake package reports, in lower case; the tests expect it upper-cased in
// what the tool writes, unless it is given as text.
const std::string code = "{7a2d0370-1652-441c-b472-ac12e324b234}";

// Particular path names trigger particular failures or path kinds, and counters record how many
// outputs were created and how many path kinds were asked for.
class FakePlatform : public PackPlatform {
public:
    // Keeps all writes in its own buffer; only commit hands them to the owner, so a run that stops
    // before commit leaves `committed` empty.
    class Output : public StagedOutput {
    public:
        explicit Output(FakePlatform& owner) : owner(owner) {}
        void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
        void writeZeros(std::uint64_t count) override { data.resize(data.size() + count, 0); }
        // Overwrites bytes already written, so offset + count must lie within what has been
        // written so far.
        void writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) override {
            std::copy(bytes, bytes + count, data.begin() + offset);
        }
        // Copies the buffer into the owner, so the bytes stay available after the tool has
        // discarded this output.
        void commit() override { owner.committed = data; }

    private:
        FakePlatform& owner;
        Bytes data;
    };

    // The given bytes, or as many 'M's as the length says.
    class Source : public ByteSource {
    public:
        explicit Source(Bytes bytes) : bytes(bytes), length(bytes.size()) {}
        // Drops the bytes, leaving `bytes` empty, so read yields `length` filler bytes; this is
        // how a large package needs no real data.
        Source(Bytes, std::uint64_t length) : length(length) {}
        std::uint64_t size() const override { return length; }
        std::size_t read(std::uint8_t* buffer, std::size_t count) override {
            // Hands out at most what remains of `length`; `done` carries the position across
            // calls, and reads return 0 once it reaches `length`.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, length - done));
            for (std::size_t i = 0; i < n; ++i) {
                buffer[i] = bytes.empty() ? 0x4D : bytes[done + i];
            }
            done += n;
            return n;
        }

    private:
        Bytes bytes;
        std::uint64_t length;
        std::uint64_t done = 0;
    };

    // Only "missing.msi" fails and only "i.ico" yields the icon bytes; every other path is a
    // package of packageSize filler bytes.
    std::unique_ptr<ByteSource> openInput(const std::string& path) override {
        if (path == "missing.msi") {
            KX_THROW("cannot open the input 'missing.msi'");
        }
        if (path == "i.ico") {
            return std::make_unique<Source>(icon);
        }
        return std::make_unique<Source>(Bytes(), packageSize);
    }
    // Only "text.msi" is refused; every other path gets the `properties` field, which setUp
    // callbacks can alter before a run.
    PackageProperties readPackageProperties(const std::string& path) override {
        if (path == "text.msi") {
            KX_THROW("'text.msi' is not a Windows Installer package");
        }
        return properties;
    }
    // Two paths are the same file only when their strings are equal, so "-o p.msi" with package
    // "p.msi" meets the same-file check.
    bool isSameFile(const std::string& a, const std::string& b) override { return a == b; }
    PathKind pathKind(const std::string& path) override {
        ++kindsAsked;
        // Only "folder" and "fifo" are not plain files.
        return path == "folder" ? PathKind::folder : path == "fifo" ? PathKind::other : PathKind::file;
    }
    std::unique_ptr<StagedOutput> createOutput(const std::string& path) override {
        // Any path under "nowhere/" fails as though its folder were absent; `outputsCreated`
        // counts only outputs that were actually created.
        if (path.rfind("nowhere/", 0) == 0) {
            KX_THROW("the output folder 'nowhere' does not exist");
        }
        ++outputsCreated;
        return std::make_unique<Output>(*this);
    }
    std::string fileName(const std::string& path) override { return path; }

    // Tests change these fields before a run to shape what the tool reads.
    std::uint64_t packageSize = 5000;
    PackageProperties properties{code, "Product", "1.0", "Maker"};
    Bytes icon = pack_test::iconFile({pack_test::bitmapImage(16, 1)}, {16});
    int outputsCreated = 0;
    int kindsAsked = 0;
    Bytes committed;
};

// Splits at whitespace, so arguments holding spaces or empty strings have to be passed as vectors
// instead.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// Returns the first resource whose type has the given number, or null when there is none.
const Resource* resourceOf(const std::vector<Resource>& all, std::uint16_t type) {
    for (const Resource& r : all) {
        if (r.type == ResourceId::fromNumber(type)) {
            return &r;
        }
    }
    return nullptr;
}

// The data of the resource named "product_code" as text, or "(none)" when the image has no such
// resource.
std::string productCodeOf(const Bytes& image) {
    for (const Resource& r : readResources(PeImage(image))) {
        if (r.name == ResourceId::fromName("product_code")) {
            return std::string(r.data.begin(), r.data.end());
        }
    }
    return "(none)";
}

} // namespace

TEST(PackToolTest, CommandLines) {
    const std::string ok = "(no error)";
    const std::string use = std::string("; ") + usage;
    // The fixtures' set adds --no-package and --no-product-code, and, as the cases show, takes
    // product-code text that is not a GUID.
    const OptionSet packager = OptionSet::packager;
    const OptionSet fixtures = OptionSet::testFixtures;
    // Each case expects either "(no error)" or an error message followed by "; " and the usage
    // text.
    const struct {
        const char* args;
        OptionSet set;
        std::string message;
    } cases[] = {
        {"p.msi -o s.exe", packager, ok},
        {"-o s.exe p.msi --icon i.ico", packager, ok},
        {"p.msi --output s.exe", packager, ok},
        {"p.msi --output=s.exe --icon=i.ico", packager, ok},
        {"p.msi -o s.exe --product-name N --product-version 1.2.3 --company C --description D --copyright R", packager, ok},
        {"p.msi -o s.exe --product-name=N --product-version=1.2.3 --company=C --description=D --copyright=R", packager, ok},
        {"p.msi -o s.exe --execution-level asInvoker", packager, ok},
        {"p.msi -o s.exe --execution-level=highestAvailable", packager, ok},
        {"p.msi -o s.exe --execution-level requireAdministrator", packager, ok},
        {"p.msi -o s.exe --json", packager, ok},
        {"p.msi -o s.exe --quiet", packager, ok},
        {"-o s.exe -- -p.msi", packager, ok},
        {"--help", packager, ok},
        {"-h", packager, ok},
        {"p.msi --help --bogus", packager, ok},
        {"--version", packager, ok},
        // Every form of product code the setup program parses, and nothing else.
        {"p.msi -o s.exe --product-code-text {7a2d0370-1652-441c-b472-ac12e324b234}", packager, ok},
        {"p.msi -o s.exe --product-code-text 7A2D03701652441CB472AC12E324B234", packager, ok},
        {"p.msi -o s.exe --product-code-text 7A2D0370-1652-441C-B472-AC12E324B234", packager, ok},
        {"p.msi -o s.exe --product-code-text {7A2D03701652441CB472AC12E324B234}", packager, ok},
        {"p.msi -o s.exe --product-code-text hello", packager, "the product code 'hello' is not a GUID" + use},
        {"p.msi -o s.exe --product-code-text {7A2D0370-1652-441C-B472-AC12E324B23}", packager,
         "the product code '{7A2D0370-1652-441C-B472-AC12E324B23}' is not a GUID" + use},
        {"p.msi -o s.exe --product-code-text {7A2D0370-1652-441C-B472-AC12E324B234", packager,
         "the product code '{7A2D0370-1652-441C-B472-AC12E324B234' is not a GUID" + use},
        {"p.msi -o s.exe --product-code-text {7A2D0370-1652-441C-B472-AC12E324B23G}", packager,
         "the product code '{7A2D0370-1652-441C-B472-AC12E324B23G}' is not a GUID" + use},
        {"p.msi -o s.exe --product-code-text 7A2D0370+1652-441C-B472-AC12E324B234", packager,
         "the product code '7A2D0370+1652-441C-B472-AC12E324B234' is not a GUID" + use},
        // The fixtures' options are not the packager's.
        {"--no-package --product-code-text X -o s.exe", packager, "unknown option '--no-package'" + use},
        {"p.msi --no-product-code -o s.exe", packager, "unknown option '--no-product-code'" + use},
        {"--no-package --product-code-text X -o s.exe", fixtures, ok},
        {"p.msi --no-product-code -o s.exe", fixtures, ok},
        {"p.msi --product-code-text hello -o s.exe", fixtures, ok},
        {"p.msi", packager, "no output given (-o)" + use},
        {"-o s.exe", packager, "no package given" + use},
        {"p.msi -o", packager, "missing value for '-o'" + use},
        {"p.msi --output", packager, "missing value for '--output'" + use},
        {"p.msi --output=", packager, "missing value for '--output'" + use},
        {"p.msi -o s.exe --icon", packager, "missing value for '--icon'" + use},
        {"p.msi -o s.exe --product-version", packager, "missing value for '--product-version'" + use},
        {"p.msi -o a.exe -o b.exe", packager, "'-o' given twice" + use},
        {"p.msi -o a.exe --output=b.exe", packager, "'--output' given twice" + use},
        {"p.msi -o s.exe --icon a.ico --icon b.ico", packager, "'--icon' given twice" + use},
        {"p.msi -o s.exe --company A --company=B", packager, "'--company' given twice" + use},
        {"p.msi -o s.exe --json --json", packager, "'--json' given twice" + use},
        {"p.msi -o s.exe --json=yes", packager, "'--json' takes no value" + use},
        {"p.msi -o s.exe --json --quiet", packager, "--json and --quiet" + use},
        {"p.msi -o s.exe --execution-level admin", packager,
         "unknown execution level 'admin' (one of asInvoker, highestAvailable, requireAdministrator)" + use},
        {"p.msi -o s.exe --execution-level=asinvoker", packager,
         "unknown execution level 'asinvoker' (one of asInvoker, highestAvailable, requireAdministrator)" + use},
        {"p.msi q.msi -o s.exe", packager, "more than one package: 'p.msi' and 'q.msi'" + use},
        {"p.msi -o s.exe --bogus", packager, "unknown option '--bogus'" + use},
        {"p.msi -o s.exe --bogus=1", packager, "unknown option '--bogus'" + use},
        {"-p.msi -o s.exe", packager, "unknown option '-p.msi'" + use},
        {"-o s.exe -- -p.msi -q.msi", packager, "more than one package: '-p.msi' and '-q.msi'" + use},
        {"--no-package p.msi -o s.exe", fixtures, "a package and --no-package" + use},
        {"p.msi --no-product-code --product-code-text X -o s.exe", fixtures, "--no-product-code and --product-code-text" + use},
    };
    // A fresh parse for each case, so an option given in one case cannot carry over into the next.
    for (const auto& c : cases) {
        const std::string message = baseMessageOf([&] { parseCommandLine(words(c.args), c.set); });
        EXPECT_EQ(c.message, message) << c.args;
    }
    // Checks the parsed fields, and that the execution level defaults to asInvoker when the option
    // is absent.
    const PackOptions o = parseCommandLine(words("-o s.exe p.msi --icon i.ico"));
    EXPECT_EQ("p.msi", o.package);
    EXPECT_EQ("s.exe", o.output);
    EXPECT_EQ("i.ico", o.icon);
    EXPECT_EQ("asInvoker", o.executionLevel);
    // After "--", an argument starting with "-" is taken as the package.
    EXPECT_EQ("-p.msi", parseCommandLine(words("-o s.exe -- -p.msi")).package);
    // The "=" form keeps everything after the first "=", and a value may start with "-".
    const PackOptions e = parseCommandLine(words("p.msi --output=a=b.exe --company=-X- --copyright -C-"));
    EXPECT_EQ("a=b.exe", e.output);
    EXPECT_EQ("-X-", e.company);
    EXPECT_EQ("-C-", e.copyright);
    // "-o" with an empty value reads as a missing one.
    EXPECT_EQ("missing value for '-o'" + use, baseMessageOf([&] { parseCommandLine({"p.msi", "-o", ""}); }));
}

TEST(PackToolTest, HelpOnStandardOutputAndSuccess) {
    FakePlatform platform;
    std::ostringstream out;
    std::ostringstream err;
    // Help must exit with 0 and write only to standard output, starting with the usage line; no
    // output file may be created.
    EXPECT_EQ(0, runPackTool({"--help"}, platform, out, err));
    EXPECT_EQ(0u, out.str().find(std::string(usage) + "\n")) << out.str();
    for (const char* option : {"-o, --output OUTPUT.exe", "--icon FILE.ico", "--product-name TEXT", "--product-version VERSION",
                               "--company TEXT", "--description TEXT", "--copyright TEXT", "--execution-level LEVEL",
                               "--json", "--quiet", "-h, --help", "--version", "--"}) {
        // The leading newline plus two spaces and the trailing space require each option to begin
        // its own indented line and be followed by its description.
        EXPECT_NE(std::string::npos, out.str().find("\n  " + std::string(option) + " ")) << option;
    }
    EXPECT_EQ("", err.str());
    EXPECT_EQ(0, platform.outputsCreated);
}

TEST(PackToolTest, OneLineSaysWhatWasWritten) {
    FakePlatform platform;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(0, runPackTool(words("p.msi -o s.exe"), platform, out, err)) << err.str();
    // The byte count in the message must equal the size of the committed image.
    EXPECT_EQ("wrote 's.exe' (" + std::to_string(platform.committed.size())
                  + " bytes, product code {7A2D0370-1652-441C-B472-AC12E324B234})\n",
              out.str());
    EXPECT_EQ("", err.str());
    // The same platform is reused, so `committed` now holds the second run's image, whose size the
    // second message must report.
    out.str("");
    ASSERT_EQ(0, runPackTool(words("p.msi --no-product-code -o s.exe"), platform, out, err, OptionSet::testFixtures))
        << err.str();
    EXPECT_EQ("wrote 's.exe' (" + std::to_string(platform.committed.size()) + " bytes, no product code)\n", out.str());
}

TEST(PackToolTest, BadInputGetsOneLineAndNoOutput) {
    // setUp may be null; when given, it alters the fresh platform before the run.
    const struct {
        const char* name;
        const char* args;
        std::function<void(FakePlatform&)> setUp;
        std::string message;
    } cases[] = {
        {"missing input", "missing.msi -o s.exe", nullptr, "cannot open the input 'missing.msi'"},
        {"not a package", "text.msi -o s.exe", nullptr, "'text.msi' is not a Windows Installer package"},
        {"no product code", "p.msi -o s.exe", [](FakePlatform& p) { p.properties.productCode.clear(); },
         "the package 'p.msi' has no ProductCode"},
        {"product code not a guid", "p.msi -o s.exe", [](FakePlatform& p) { p.properties.productCode = "{1234}"; },
         "the ProductCode '{1234}' of the package 'p.msi' is not a GUID in braces"},
        {"output folder missing", "p.msi -o nowhere/s.exe", nullptr, "the output folder 'nowhere' does not exist"},
        {"output is the input", "p.msi -o p.msi", nullptr, "the output 'p.msi' is the package itself"},
        {"bad icon", "p.msi -o s.exe --icon i.ico", [](FakePlatform& p) { p.icon = Bytes(40, 1); },
         "the icon 'i.ico' is refused: not a Windows icon file (no icon header)"},
        {"over the limit", "p.msi -o s.exe", [](FakePlatform& p) { p.packageSize = 0x80000000ull; },
         "the package 'p.msi' is 2147483648 bytes; a setup program can carry at most 2147483647 bytes"},
        {"usage", "p.msi", nullptr, std::string("no output given (-o); ") + usage},
        {"output is the icon", "p.msi -o i.ico --icon i.ico", nullptr, "the output 'i.ico' is the icon itself"},
        {"output is a folder", "p.msi -o folder", nullptr, "the output 'folder' is a folder"},
        {"output is a FIFO", "p.msi -o fifo", nullptr, "the output 'fifo' is not a file"},
        {"icon over its limit", "p.msi -o s.exe --icon i.ico",
         [](FakePlatform& p) {
             // A valid icon whose one PNG image is just too large.
             p.icon = pack_test::iconFile({pack_test::pngImage(maxIconSize - 22 + 1)}, {0});
         },
         "the icon 'i.ico' is 16777217 bytes; an icon file can have at most 16777216 bytes"},
    };
    for (const auto& c : cases) {
        // A fresh platform per case, so `outputsCreated` and `committed` start empty every time.
        FakePlatform platform;
        if (c.setUp) {
            c.setUp(platform);
        }
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(1, runPackTool(words(c.args), platform, out, err)) << c.name;
        EXPECT_EQ("", out.str()) << c.name;
        // The message must begin standard error right after the tool's prefix, which find
        // returning 0 requires.
        EXPECT_EQ(0u, err.str().find("vorlan-pack: " + c.message)) << c.name << ": " << err.str();
        EXPECT_EQ(1u, testing_support::lines(err.str()).size()) << c.name;
        // None of these failures may get as far as creating an output, not even the late icon and
        // size checks.
        EXPECT_EQ(0, platform.outputsCreated) << c.name;
    }
}

// One 6-byte header plus one 16-byte entry is 22 bytes, so a PNG of maxIconSize - 22 bytes makes a
// file of exactly maxIconSize bytes, which must be taken; one byte more is refused in the case
// above.
TEST(PackToolTest, IconAtItsLimitIsTaken) {
    FakePlatform platform;
    platform.icon = pack_test::iconFile({pack_test::pngImage(maxIconSize - 22)}, {0});
    ASSERT_EQ(maxIconSize, platform.icon.size());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(0, runPackTool(words("p.msi -o s.exe --icon i.ico"), platform, out, err)) << err.str();
}

TEST(PackToolTest, ProductCodeUpperCasedUnlessGivenAsText) {
    // The package's lower-case code is written upper-cased, text given with --product-code-text is
    // stored unchanged, and with --no-product-code the image has no product_code resource.
    const struct {
        const char* args;
        OptionSet set;
        std::string embedded;
    } cases[] = {
        {"p.msi -o s.exe", OptionSet::packager, "{7A2D0370-1652-441C-B472-AC12E324B234}"},
        {"p.msi --product-code-text 7a2d03701652441cb472ac12e324b234 -o s.exe", OptionSet::packager,
         "7a2d03701652441cb472ac12e324b234"},
        {"p.msi --product-code-text {7a2d0370-odd -o s.exe", OptionSet::testFixtures, "{7a2d0370-odd"},
        {"p.msi --no-product-code -o s.exe", OptionSet::testFixtures, "(none)"},
    };
    for (const auto& c : cases) {
        FakePlatform platform;
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(0, runPackTool(words(c.args), platform, out, err, c.set)) << err.str();
        EXPECT_EQ(c.embedded, productCodeOf(platform.committed)) << c.args;
    }
}

// Each text of the version resource comes from its option when given, else from the package.
TEST(PackToolTest, VersionTextsFromOptionsOrPackage) {
    // 5000-character texts check that long values reach the version resource in full.
    const std::string longText(5000, 'x');
    const struct {
        std::vector<std::string> args;
        VersionFields expected;
    } cases[] = {
        {{}, {"Product", "1.0", "Maker", "s.exe", "", ""}},
        {{"--product-name", "Other", "--product-version", "2.30.400", "--company=Firm", "--description", "Installs Other",
          "--copyright=(c) 2026 Firm"},
         {"Other", "2.30.400", "Firm", "s.exe", "Installs Other", "(c) 2026 Firm"}},
        {{"--product-name=Other"}, {"Other", "1.0", "Maker", "s.exe", "", ""}},
        {{"--product-version", "1.2.3-beta"}, {"Product", "1.2.3-beta", "Maker", "s.exe", "", ""}},
        {{"--company", longText, "--copyright", longText}, {"Product", "1.0", longText, "s.exe", "", longText}},
    };
    for (const auto& c : cases) {
        FakePlatform platform;
        std::vector<std::string> args = {"p.msi", "-o", "s.exe"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(0, runPackTool(args, platform, out, err)) << err.str();
        const std::vector<Resource> resources = readResources(PeImage(platform.committed));
        const Resource* version = resourceOf(resources, RT_VERSION_TYPE);
        ASSERT_NE(nullptr, version);
        // Compares the whole resource with one built from the expected fields, so any field that
        // differs fails the case.
        EXPECT_EQ(buildVersionResource(c.expected), version->data) << c.expected.productName << " " << c.expected.productVersion;
    }
}

TEST(PackToolTest, ManifestAsksForTheExecutionLevel) {
    for (const char* level : executionLevels) {
        FakePlatform platform;
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(0, runPackTool({"p.msi", "-o", "s.exe", "--execution-level", level}, platform, out, err)) << err.str();
        const std::vector<Resource> resources = readResources(PeImage(platform.committed));
        const Resource* manifest = resourceOf(resources, RT_MANIFEST_TYPE);
        ASSERT_NE(nullptr, manifest);
        const std::string text(manifest->data.begin(), manifest->data.end());
        EXPECT_NE(std::string::npos, text.find("<requestedExecutionLevel level=\"" + std::string(level) + "\"")) << level;
        // The first and the last occurrence being at the same place means the manifest asks for a
        // level exactly once.
        EXPECT_EQ(text.find("requestedExecutionLevel"), text.rfind("requestedExecutionLevel")) << level;
    }
}

TEST(PackToolTest, JsonQuietAndTheWarningForANameWithoutExe) {
    // The size is known only after the run, so this placeholder is replaced with the committed
    // image's size before comparing.
    const std::string size = "(size)";
    const struct {
        std::vector<std::string> args;
        OptionSet set;
        std::string out;
        std::string err;
    } cases[] = {
        {{"p.msi", "-o", "s.exe", "--json"}, OptionSet::packager,
         "{\"output\":\"s.exe\",\"size\":(size),\"productCode\":\"{7A2D0370-1652-441C-B472-AC12E324B234}\","
         "\"productName\":\"Product\",\"productVersion\":\"1.0\",\"fileVersion\":\"1.0.0.0\"}\n",
         ""},
        // Quotes, backslashes, control characters and anything outside ASCII are escaped; a name
        // that is not UTF-8 shows U+FFFD.
        {{"p.msi", "-o", "a\"b\\c\td\xC3\xA9\xF0\x9D\x84\x9E.EXE", "--json", "--product-name", "N\n\x01",
          "--product-version", "2.30.400.7"},
         OptionSet::packager,
         "{\"output\":\"a\\\"b\\\\c\\td\\u00e9\\ud834\\udd1e.EXE\",\"size\":(size),"
         "\"productCode\":\"{7A2D0370-1652-441C-B472-AC12E324B234}\",\"productName\":\"N\\n\\u0001\","
         "\"productVersion\":\"2.30.400.7\",\"fileVersion\":\"2.30.400.0\"}\n",
         ""},
        {{"p.msi", "-o", "s\xFF.exe", "--json", "--no-product-code"}, OptionSet::testFixtures,
         "{\"output\":\"s\\ufffd.exe\",\"size\":(size),\"productCode\":null,\"productName\":\"Product\","
         "\"productVersion\":\"1.0\",\"fileVersion\":\"1.0.0.0\"}\n",
         ""},
        {{"p.msi", "-o", "s.exe", "--quiet"}, OptionSet::packager, "", ""},
        {{"p.msi", "-o", "S.Exe", "--quiet"}, OptionSet::packager, "", ""},
        {{"p.msi", "-o", "setup", "--quiet"}, OptionSet::packager, "",
         "vorlan-pack: warning: the name of the output 'setup' does not end in .exe, which Windows needs to start it as a "
         "program\n"},
        {{"p.msi", "-o", "setup.exe.msi"}, OptionSet::packager,
         "wrote 'setup.exe.msi' ((size) bytes, product code {7A2D0370-1652-441C-B472-AC12E324B234})\n",
         "vorlan-pack: warning: the name of the output 'setup.exe.msi' does not end in .exe, which Windows needs to start it "
         "as a program\n"},
    };
    for (const auto& c : cases) {
        FakePlatform platform;
        std::ostringstream out;
        std::ostringstream err;
        // In every case args[2] is the output name, which labels a failing case.
        EXPECT_EQ(0, runPackTool(c.args, platform, out, err, c.set)) << c.args[2];
        std::string expected = c.out;
        const std::size_t at = expected.find(size);
        // Only the first "(size)" is replaced, which is enough because each expected text holds it
        // at most once.
        if (at != std::string::npos) {
            expected.replace(at, size.size(), std::to_string(platform.committed.size()));
        }
        EXPECT_EQ(expected, out.str()) << c.args[2];
        EXPECT_EQ(c.err, err.str()) << c.args[2];
    }
}
