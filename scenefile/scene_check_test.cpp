#include "scenefile/scene_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "scenefile/scene_loader.h"

namespace {

std::vector<SceneDiagnostic> check(const std::string& text) {
    return checkSceneText(text.data(), text.size());
}

bool anyError(const std::vector<SceneDiagnostic>& diagnostics) {
    for (const SceneDiagnostic& d : diagnostics)
        if (d.error) return true;
    return false;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(SceneCheck, MalformedTextsPointAtTheLineWhereTheyGoWrong) {
    const std::string head = "Scene{Version.Major=1;Version.Minor=1;}\n";
    struct Case {
        std::string text;
        int line;
        std::string starts;
    };
    for (const Case& c : {
             Case{head + "A{x=1;}\nA{}", 3,
                  "section 'A' appears a second time (first on line 2)"},
             Case{head + "A{\nx=1;", 2, "the file ends inside section 'A'"},
             Case{head + "A{x\n", 2, "the file ends in the key 'x'"},
             Case{head + "A{x=1", 2, "the file ends in the value of x"},
             Case{head + "A{\nx=1\n}", 4, "the value of x runs into a '}': a ';' is missing"},
             Case{head + "A{x\n}", 3, "the key 'x' in section 'A' has no '='"},
             Case{head + "A{=1;}", 2, "an '=' without a key"},
             Case{head + "A{x=;}", 2, "x has an empty value"},
         }) {
        const std::vector<SceneDiagnostic> found = check(c.text);
        ASSERT_FALSE(found.empty()) << c.text;
        EXPECT_TRUE(found.back().error) << c.text;
        EXPECT_EQ(found.back().line, c.line) << c.text;
        EXPECT_EQ(found.back().text.rfind(c.starts, 0), 0u) << found.back().text;
    }
}

namespace {

// A Scene section with a good version, left open for the case's own keys.
const std::string kVersion = "Scene{Version.Major=1;Version.Minor=1;";

struct Expected {
    std::string text;
    int line;
    std::string starts;
};

// The one diagnostic of the text, of the expected kind, line and beginning.
void expectOne(const Expected& c, bool error) {
    const std::vector<SceneDiagnostic> found = check(c.text);
    ASSERT_EQ(found.size(), 1u) << c.text;
    EXPECT_EQ(found[0].error, error) << c.text;
    EXPECT_EQ(found[0].line, c.line) << c.text;
    EXPECT_EQ(found[0].text.rfind(c.starts, 0), 0u) << found[0].text;
}

}  // namespace

// Each kind of warning, on a text that loads: a warning explains what the
// loader does, it never stands for a refusal. (The check that stops at its
// memory bound needs a text of 64 MiB; the tool's test has one.)
TEST(SceneCheck, WarningsNameTheLineOfTextThatLoads) {
    for (const Expected& c : {
             Expected{kVersion + "}\ntail", 2, "'tail' after the last section is ignored"},
             Expected{kVersion + "\n{}}", 2,
                      "a '{' inside section 'Scene' opens nothing: sections do not nest"},
             Expected{
                 kVersion + "}\nSphere01{}", 2,
                 "section 'Sphere01' is never read: record numbers have no leading zeros"},
             Expected{kVersion + "}\nSphere{}", 2,
                      "section 'Sphere' is never read: it is not Scene or a record such as "
                      "Sphere0"},
             Expected{kVersion + "\nVersion.Minor=2;}", 2,
                      "Version.Minor appears again in Scene; the first value (line 1) counts"},
             Expected{
                 kVersion + "\nImage.Widht=1;}", 2,
                 "unknown key Image.Widht in Scene is ignored: did you mean Image.Width?"},
             Expected{kVersion + "\nImage.Width;Image.Height=1;}", 2,
                      "unknown key Image.Width;Image.Height in Scene is ignored: did you mean "
                      "Image.Height? (the key holds a ';': an '=' is missing before it)"},
             Expected{kVersion + "\nImage.Width=64x;}", 2,
                      "Image.Width = 64x is not a whole number; it reads as 64"},
             Expected{kVersion + "NumberOfMaterials=1;}\nMaterial0{Power=6o;}", 2,
                      "Power = 6o is not a number; it reads as 6"},
             Expected{kVersion + "NumberOfLights=1;}\nLight0{Position=1,2;}", 2,
                      "Position = 1,2 is not three numbers separated by commas; it reads as "
                      "0, 0, 0"},
             Expected{kVersion + "NumberOfLights=1;}\nLight0{Position=1,2,3,4;}", 2,
                      "Position = 1,2,3,4: the text after the third number is ignored"},
             Expected{kVersion + "NumberOfLights=1;}\nLight0{Intensity=1,1,1x;}", 2,
                      "Intensity = 1,1,1x: the text after the third number is ignored"},
             Expected{
                 kVersion + "NumberOfMaterials=1;}\nMaterial0{Diffuse=1,0.5;}", 2,
                 "Diffuse = 1,0.5 is neither one number nor three; it reads as the gray 1"},
             Expected{kVersion + "}\nLight0{}", 2,
                      "Light0 is beyond NumberOfLights = 0 and is not read"},
         }) {
        expectOne(c, false);
        Scene scene;
        EXPECT_TRUE(loadSceneFromText(scene, c.text.data(), c.text.size()).loaded) << c.text;
    }
}

// Each reason why a well-formed text does not load, on the line that holds it.
TEST(SceneCheck, ContentErrorsNameTheLineOfTheirCause) {
    for (const Expected& c : {
             Expected{"", 1, "there is no section named Scene"},
             Expected{"Scene{Version.Major=1;\nVersion.Minor=2;}", 2,
                      "Version.Minor must be 1, and reads as 2"},
             Expected{"\nScene{Version.Minor=1;}", 2,
                      "Version.Major must be 1, and is missing"},
             Expected{kVersion + "\nNumberOfLights=2;}\nLight0{}", 2,
                      "Light1 is missing: NumberOfLights = 2 asks for Light0 to Light1"},
             Expected{kVersion + "NumberOfSpheres=1;}\nSphere0{}", 2,
                      "Sphere0 has Material.Id 0 (by default), which is not below "
                      "NumberOfMaterials = 0"},
             Expected{kVersion + "NumberOfMaterials=1;NumberOfPlanes=1;}\nMaterial0{}\n"
                                 "Plane0{Material.Id=1;}",
                      3, "Plane0 has Material.Id 1, which is not below NumberOfMaterials = 1"},
         }) {
        expectOne(c, true);
        Scene scene;
        EXPECT_FALSE(loadSceneFromText(scene, c.text.data(), c.text.size()).loaded) << c.text;
    }
}

TEST(SceneCheck, SampleScenesHaveNothingToSay) {
    for (const char* name :
         {"default", "example", "many-spheres", "mirror-box", "still-life"}) {
        const std::string text =
            readFile(std::string(ORBSHADE_SOURCE_DIR "/scenes/") + name + "/scene.txt");
        ASSERT_FALSE(text.empty()) << name;
        const std::vector<SceneDiagnostic> found = check(text);
        EXPECT_TRUE(found.empty()) << name << ": " << found.front().text;
    }
}

// The checker explains, the loader decides: an error comes exactly when the
// loader refuses the text. Random edits of the sample scenes, byte by byte.
TEST(SceneCheck, ReportsAnErrorExactlyWhenTheLoaderRefuses) {
    const std::string base = readFile(ORBSHADE_SOURCE_DIR "/scenes/default/scene.txt");
    ASSERT_FALSE(base.empty());
    const std::string alphabet = "{}=;/ \n0123456789-.,xSphereMaterialLightPlane";
    std::mt19937 random(11);
    for (int i = 0; i < 3000; ++i) {
        std::string text = base;
        for (int edit = 1 + static_cast<int>(random() % 3); edit > 0; --edit) {
            const size_t at = random() % text.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0:
                    text[at] = c;
                    break;
                case 1:
                    text.insert(at, 1, c);
                    break;
                default:
                    text.erase(at, 1);
                    break;
            }
        }
        Scene scene;
        const bool loaded = loadSceneFromText(scene, text.data(), text.size()).loaded;
        ASSERT_EQ(anyError(check(text)), !loaded) << text;
    }
}

// Messages stay in proportion to the text: a long section name is cut where
// the warning for each '{' inside it quotes it, and the warnings count toward
// the checker's bound.
TEST(SceneCheck, MessagesStayInProportionToTheText) {
    const std::string name(30000, 'N');
    const std::string nested = name + "{" + std::string(1000, '{') + std::string(1001, '}');
    const std::string warning = "a '{' inside section '" + name.substr(0, 80) +
                                "...' opens nothing: sections do not nest";
    size_t warnings = 0;
    for (const SceneDiagnostic& d : check(nested)) warnings += d.text == warning;
    EXPECT_EQ(warnings, 1000u);

    // Each brace costs a message; the check stops once they would take more
    // than the bound.
    const std::string braces = "Scene{" + std::string(kMaxCheckedBytes / 16, '{');
    const std::vector<SceneDiagnostic> stopped = check(braces);
    ASSERT_FALSE(stopped.empty());
    EXPECT_TRUE(stopped.back().checkEnds);
    size_t bytes = 0;
    for (const SceneDiagnostic& d : stopped) bytes += sizeof d + d.text.size();
    EXPECT_LT(bytes, 2 * kMaxCheckedBytes);
}
