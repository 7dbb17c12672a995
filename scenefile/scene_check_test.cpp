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
