#include "scenefile/scene_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
    bool note = false;  // what only informs
};

// The one diagnostic of the text, of the expected kind, line and beginning.
void expectOne(const Expected& c, bool error) {
    const std::vector<SceneDiagnostic> found = check(c.text);
    ASSERT_EQ(found.size(), 1u) << c.text;
    EXPECT_EQ(found[0].error, error) << c.text;
    EXPECT_EQ(found[0].note, c.note) << c.text;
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
             Expected{kVersion + "NumberOfMaterials=1;NumberOfPlanes=1;}\nMaterial0{Power=6o;}"
                                 "Plane0{Normal=0,0,-1;}",
                      2, "Power = 6o is not a number; it reads as 6"},
             Expected{kVersion + "NumberOfLights=1;}\nLight0{Position=1,2;}", 2,
                      "Position = 1,2 is not three numbers separated by commas; it reads as "
                      "0, 0, 0"},
             Expected{kVersion + "NumberOfLights=1;}\nLight0{Position=1,2,3,4;}", 2,
                      "Position = 1,2,3,4: the text after the third number is ignored"},
             Expected{kVersion + "NumberOfLights=1;}\nLight0{Intensity=1,1,1x;}", 2,
                      "Intensity = 1,1,1x: the text after the third number is ignored"},
             Expected{
                 kVersion + "NumberOfMaterials=1;NumberOfPlanes=1;}\n"
                            "Material0{Diffuse=1,0.5;}Plane0{Normal=0,0,-1;}",
                 2, "Diffuse = 1,0.5 is neither one number nor three; it reads as the gray 1"},
             Expected{kVersion + "}\nLight0{}", 2,
                      "Light0 is beyond NumberOfLights = 0 and is not read"},
             // Section names within two edits of a kind, the number kept.
             Expected{kVersion + "}\nShpere5{}", 2,
                      "section 'Shpere5' is never read: did you mean Sphere5?"},
             Expected{kVersion + "}\nmaterial0{}", 2,
                      "section 'material0' is never read: did you mean Material0?"},
             Expected{kVersion + "}\nPlan12{}", 2,
                      "section 'Plan12' is never read: did you mean Plane12?"},
             Expected{kVersion + "}\nSphre{}", 2,
                      "section 'Sphre' is never read: it is not Scene or a record such as "
                      "Sphere0"},
             Expected{kVersion + "}\nSpherical5{}", 2,
                      "section 'Spherical5' is never read: it is not Scene or a record such "
                      "as Sphere0"},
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

// A record or Scene missing while a section never read is spelt near it: the
// error points at that section's line too, beside the warning on it.
TEST(SceneCheck, AMissingSectionPointsAtItsMisspelling) {
    struct Case {
        std::string text;
        std::string error, warning;
    };
    for (const Case& c : {
             Case{kVersion + "\nNumberOfLights=2;}\nLight0{}\nLihgt1{}",
                  "2: Light1 is missing: NumberOfLights = 2 asks for Light0 to Light1 "
                  "(line 4 has 'Lihgt1')",
                  "4: section 'Lihgt1' is never read: did you mean Light1?"},
             Case{"Scnee{Version.Major=1;Version.Minor=1;}",
                  "1: there is no section named Scene (line 1 has 'Scnee')",
                  "1: section 'Scnee' is never read: did you mean Scene?"},
         }) {
        std::vector<std::string> errors, warnings;
        for (const SceneDiagnostic& d : check(c.text))
            (d.error ? errors : warnings).push_back(std::to_string(d.line) + ": " + d.text);
        EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.text;
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.text;
    }
}

namespace {

// The head of a scene that loads, with these counts, on line 1.
std::string head(int materials, int spheres, int lights, int planes) {
    return "Scene{Version.Major=1;Version.Minor=1;NumberOfMaterials=" +
           std::to_string(materials) + ";NumberOfSpheres=" + std::to_string(spheres) +
           ";NumberOfLights=" + std::to_string(lights) +
           ";NumberOfPlanes=" + std::to_string(planes) + ";}\n";
}

// One material, a sphere in the middle of the 640 x 480 view and a light before
// it: a scene with nothing to say, on lines 2 to 4.
const std::string kMaterial = "Material0{Diffuse=1;}\n";
const std::string kSphere = "Sphere0{Center=320,240,0;Size=100;}\n";
const std::string kLight = "Light0{Position=0,0,-500;Intensity=1;}\n";

}  // namespace

// What the image will show, record by record, and keys and values written as
// a scene writer may guess them: each a warning on its line of a text that
// loads.
TEST(SceneCheck, WarningsSayWhatTheImageWillShow) {
    for (const Expected& c : {
             // A light inside a sphere, also one at the default 0, 0, 0.
             Expected{
                 head(1, 1, 1, 0) + kMaterial + kSphere +
                     "Light0{Position=300,250,10;Intensity=1;}",
                 4,
                 "Light0 at 300, 250, 10 is inside Sphere0 (center 320, 240, 0, size 100): "
                 "the sphere shadows its light everywhere"},
             Expected{head(1, 2, 1, 0) + kMaterial + kSphere +
                          "Sphere1{Size=-5;}\nLight0{Intensity=1;}",
                      5,
                      "Light0 at 0, 0, 0 is inside Sphere1 (center 0, 0, 0, size -5): the "
                      "sphere shadows its light everywhere"},
             // Planes that the camera's rays never meet.
             Expected{head(1, 1, 1, 1) + kMaterial + kSphere + kLight +
                          "Plane0{Normal=0,-1,0;Center=0,480,0;}",
                      5,
                      "Plane0 has Normal 0, -1, 0, with z = 0: the camera sees it edge-on, so "
                      "it is seen only in reflections",
                      true},
             Expected{head(1, 1, 1, 1) + kMaterial + kSphere + kLight + "Plane0{}", 5,
                      "Plane0 has Normal 0, 0, 0: no ray ever meets a plane without a normal"},
             // Spheres out of the camera's view.
             Expected{head(1, 1, 1, 0) + kMaterial +
                          "Sphere0{Center=320,240,-1200;Size=100;}\n" + kLight,
                      3,
                      "Sphere0 (center 320, 240, -1200, size 100) lies entirely behind z = "
                      "-1000, where the camera's rays start: it is seen only in reflections"},
             Expected{head(1, 1, 1, 0) + kMaterial +
                          "Sphere0{Center=320,240,1101;Size=100;}\n" + kLight,
                      3,
                      "Sphere0 (center 320, 240, 1101, size 100) lies entirely beyond z = "
                      "1000, where the camera's rays end: it is seen only in reflections"},
             Expected{head(1, 1, 1, 0) + kMaterial + "Sphere0{Center=741,240,0;Size=100;}\n" +
                          kLight,
                      3,
                      "Sphere0 (center 741, 240, 0, size 100) lies entirely outside the 640 x "
                      "480 image: it is seen only in reflections"},
             Expected{head(1, 1, 1, 0) + kMaterial + "Sphere0{Center=320,-101,0;Size=100;}\n" +
                          kLight,
                      3, "Sphere0 (center 320, -101, 0, size 100) lies entirely outside"},
             // Three spheres move in the window.
             Expected{
                 head(1, 3, 1, 0) + kMaterial + kSphere +
                     "Sphere1{Center=100,100,0;Size=50;}Sphere2{Center=500,100,0;Size=50;}"
                     "\n" +
                     kLight,
                 1,
                 "NumberOfSpheres = 3: the window moves exactly three spheres, two pixels "
                 "a frame, and they leave the view after a few seconds",
                 true},
             // A material that nothing uses.
             Expected{
                 head(2, 1, 1, 0) + kMaterial + "Material1{Diffuse=0.5;}\n" + kSphere + kLight,
                 3, "Material1 is used by no sphere or plane"},
             // Other words for keys, in any case, where the nearest spelling would
             // mislead ("Colour" is nearest to Power).
             Expected{head(1, 1, 1, 0) + "Material0{Colour=1,0,0;}\n" + kSphere + kLight, 2,
                      "unknown key Colour in Material0 is ignored: did you mean Diffuse?"},
             Expected{head(1, 1, 1, 0) + "Material0{color=1,0,0;}\n" + kSphere + kLight, 2,
                      "unknown key color in Material0 is ignored: did you mean Diffuse?"},
             Expected{head(1, 1, 1, 0) + kMaterial +
                          "Sphere0{Center=320,240,0;Size=1;Radius=9;}" + "\n" + kLight,
                      3, "unknown key Radius in Sphere0 is ignored: did you mean Size?"},
             Expected{head(1, 1, 1, 0) + kMaterial +
                          "Sphere0{Center=320,240,0;Size=1;Id=0;}\n" + kLight,
                      3, "unknown key Id in Sphere0 is ignored: did you mean Material.Id?"},
             Expected{head(1, 1, 1, 0) + kMaterial + kSphere +
                          "Light0{Position=0,0,-500;Pos=1,2,3;}",
                      4, "unknown key Pos in Light0 is ignored: did you mean Position?"},
             Expected{head(1, 1, 1, 1) + kMaterial + kSphere + kLight +
                          "Plane0{Normal=0,0,-1;Id=0;}",
                      5, "unknown key Id in Plane0 is ignored: did you mean Material.Id?"},
             // White space inside a number, which the cleaning removes.
             Expected{
                 head(1, 1, 1, 0) + "Material0{Diffuse = 1 0.2 0.2;}\n" + kSphere + kLight, 2,
                 "Diffuse = 1 0.2 0.2: spaces inside a value are removed, and 10.20.2 is "
                 "neither one number nor three; it reads as the gray 10.2"},
             Expected{
                 head(1, 1, 1, 0) + kMaterial + "Sphere0{Center = 320 240 0;Size=100;}\n" +
                     kLight,
                 3,
                 "Center = 320 240 0: spaces inside a value are removed, and 3202400 is not "
                 "three numbers separated by commas; it reads as 0, 0, 0"},
             Expected{head(1, 1, 1, 0) + kMaterial +
                          "Sphere0{Center=320,240,0;Size = 1\t00;}\n" + kLight,
                      3, "Size = 1 00: spaces inside a value are removed, so it reads as 100"},
             Expected{head(1, 1, 1, 0) + kMaterial +
                          "Sphere0{Center=320,240,0;Size=1 // x\n0;}" + "\n" + kLight,
                      3, "Size = 1 0: spaces inside a value are removed, so it reads as 10"},
         }) {
        expectOne(c, false);
        Scene scene;
        EXPECT_TRUE(loadSceneFromText(scene, c.text.data(), c.text.size()).loaded) << c.text;
    }
}

// The other side of each warning: texts at its edge that have nothing to say.
TEST(SceneCheck, ScenesAtTheEdgeOfAWarningHaveNothingToSay) {
    for (const std::string& text : {
             // A light on a sphere's surface, not inside it.
             head(1, 1, 1, 0) + kMaterial + kSphere + "Light0{Position=420,240,0;}",
             // Spheres that reach into the view by a little.
             head(1, 1, 1, 0) + kMaterial + "Sphere0{Center=320,240,-1099;Size=100;}" + kLight,
             head(1, 1, 1, 0) + kMaterial + "Sphere0{Center=320,240,1099;Size=100;}" + kLight,
             head(1, 1, 1, 0) + kMaterial + "Sphere0{Center=739,579,0;Size=100;}" + kLight,
             head(1, 1, 1, 0) + kMaterial + "Sphere0{Center=-100,-100,0;Size=100;}" + kLight,
             // A plane that leans a little toward the camera.
             head(1, 1, 1, 1) + kMaterial + kSphere + kLight + "Plane0{Normal=0,-1,-0.01;}",
             // Two spheres stay still; a material used by a plane alone is used.
             head(2, 2, 1, 1) + kMaterial + "Material1{}" + kSphere +
                 "Sphere1{Center=100,100,0;Size=50;}" + kLight +
                 "Plane0{Normal=0,0,-1;Material.Id=1;}",
             // White space beside commas, inside keys, around values.
             "Scene { Version . Major = 1 ; Version.Minor = 1;\n NumberOfMaterials =\n 1; "
             "NumberOfSpheres = 1; NumberOfLights = 1; }\n"
             "Material0 { Diffuse = 1.0 , 0.2,\t0.2 ; }\n" +
                 kSphere + "Light0 { Position = -0 ,\n 0, -500 ; }",
         }) {
        const std::vector<SceneDiagnostic> found = check(text);
        EXPECT_TRUE(found.empty()) << text << "\n" << found.front().text;
    }
}

// A typo that once gave an all-black image without a word: the light's key
// in lower case leaves it at 0, 0, 0, inside a sphere whose Center of two
// numbers also reads as 0, 0, 0.
TEST(SceneCheck, ExplainsABlackImage) {
    const std::string text = head(1, 1, 1, 0) + kMaterial +
                             "Sphere0{Center=320,240;Size=100;}\n"
                             "Light0{position=0,240,-100;Intensity=1;}\n";
    const std::vector<SceneDiagnostic> found = check(text);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(
        found[0].text,
        "Center = 320,240 is not three numbers separated by commas; it reads as 0, 0, 0");
    EXPECT_EQ(found[1].line, 4);
    EXPECT_EQ(found[1].text,
              "unknown key position in Light0 is ignored: did you mean Position?");
    EXPECT_EQ(found[2].line, 4);
    EXPECT_EQ(found[2].text,
              "Light0 at 0, 0, 0 is inside Sphere0 (center 0, 0, 0, size 100): the sphere "
              "shadows its light everywhere");
}

// The sample scenes say only what they mean to show.
TEST(SceneCheck, SampleScenesSayOnlyWhatTheyMean) {
    struct Sample {
        const char* name;
        std::vector<std::pair<int, std::string>> warnings;  // line, beginning
    };
    const std::string edgeOn = "with z = 0: the camera sees it edge-on";
    for (const Sample& sample : {
             Sample{"default",
                    {{10, "NumberOfSpheres = 3: the window moves exactly three spheres"},
                     {34, "Plane1 has Normal 0, -1, 0, " + edgeOn}}},
             Sample{"example", {}},
             Sample{"many-spheres", {}},
             Sample{"mirror-box",
                    {{27, "Plane2 has Normal 1, 0, 0, " + edgeOn},
                     {28, "Plane3 has Normal -1, 0, 0, " + edgeOn},
                     {29, "Plane4 has Normal 0, 1, 0, " + edgeOn},
                     {30, "Plane5 has Normal 0, -1, 0, " + edgeOn}}},
             Sample{"still-life", {}},
         }) {
        const std::string text =
            readFile(std::string(ORBSHADE_SOURCE_DIR "/scenes/") + sample.name + "/scene.txt");
        ASSERT_FALSE(text.empty()) << sample.name;
        const std::vector<SceneDiagnostic> found = check(text);
        ASSERT_EQ(found.size(), sample.warnings.size()) << sample.name;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_FALSE(found[i].error) << sample.name;
            EXPECT_EQ(found[i].line, sample.warnings[i].first) << sample.name;
            EXPECT_EQ(found[i].text.rfind(sample.warnings[i].second, 0), 0u)
                << sample.name << ": " << found[i].text;
        }
    }
}

// A file is read in pieces; white space that ends one piece still counts
// inside the value that the next one finishes.
TEST(SceneCheck, FileReadsAsTheTextAcrossItsPieces) {
    for (const size_t cut : {size_t{65535}, size_t{65536}, size_t{65537}}) {
        const std::string start = head(1, 1, 1, 0) + kSphere + kLight + "Material0{Diffuse=1";
        const std::string comment = "//" + std::string(cut - start.size() - 3, 'x') + "\n";
        const std::string text = start + comment + " 0.5 0.5;}\n";
        const std::string path = testing::TempDir() + "scene_check_pieces.txt";
        std::ofstream(path, std::ios::binary) << text;
        const std::vector<SceneDiagnostic> fromText = check(text);
        const std::vector<SceneDiagnostic> fromFile = checkSceneFile(path.c_str());
        std::remove(path.c_str());
        ASSERT_EQ(fromText.size(), 1u) << cut;
        EXPECT_EQ(fromText[0].text.rfind("Diffuse = 1 0.5 0.5: spaces inside a value", 0), 0u)
            << fromText[0].text;
        ASSERT_EQ(fromFile.size(), 1u) << cut;
        EXPECT_EQ(fromFile[0].text, fromText[0].text);
        EXPECT_EQ(fromFile[0].line, fromText[0].line);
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

// The warnings about what the scene shows count toward the bound as well: a
// file of many records that each earn one stops there. And lights are tested
// against spheres only up to a number of pairs, so that the check stays quick.
TEST(SceneCheck, SceneWarningsStayInProportionToTheText) {
    const int materials = 400000;
    std::string many = head(materials, 0, 0, 0);
    for (int i = 0; i < materials; ++i) many += "Material" + std::to_string(i) + "{}";
    const std::vector<SceneDiagnostic> stopped = check(many);
    ASSERT_FALSE(stopped.empty());
    EXPECT_TRUE(std::any_of(stopped.begin(), stopped.end(),
                            [](const SceneDiagnostic& d) { return d.checkEnds; }));
    EXPECT_LT(stopped.size(), static_cast<size_t>(materials));
    EXPECT_FALSE(anyError(stopped));

    std::string pairs = head(1, 4100, 4100, 0) + kMaterial;
    for (int i = 0; i < 4100; ++i)
        pairs += "Sphere" + std::to_string(i) + "{Center=1,1,1;Size=1;}Light" +
                 std::to_string(i) + "{}";
    const std::vector<SceneDiagnostic> skipped = check(pairs);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].line, 1);
    EXPECT_EQ(
        skipped[0].text,
        "the lights are not tested for spheres around them: 4100 lights and 4100 spheres "
        "are too many pairs");
}

// Names, keys and values of any length are quoted cut after 80 bytes, at the
// start of a character, in every message that quotes them.
TEST(SceneCheck, LongNamesKeysAndValuesAreQuotedCut) {
    const std::string key(100, 'K'), name(100, 'N'), value(100, '1');
    const std::string cutKey = key.substr(0, 80) + "...", cutName = name.substr(0, 80) + "...",
                      cutValue = value.substr(0, 80) + "...";
    std::string spaced;
    for (int i = 0; i < 100; ++i) spaced += "1 ";
    struct Case {
        std::string text;
        std::vector<std::string> messages;
    };
    for (const Case& c : {
             Case{kVersion + key + "=1;}", {"unknown key " + cutKey + " in Scene is ignored"}},
             Case{kVersion + key + "=1;" + key + "=2;}",
                  {"unknown key " + cutKey + " in Scene is ignored",
                   cutKey + " appears again in Scene; the first value (line 1) counts"}},
             Case{kVersion + "Image.Width=" + value + "x;}",
                  {"Image.Width = " + cutValue +
                   " is not a whole number; it reads as 2147483647"}},
             Case{kVersion + "Image.Width=" + spaced + ";}",
                  {"Image.Width = " + spaced.substr(0, 80) +
                   "...: spaces inside a value are removed, so it reads as " + cutValue}},
             Case{kVersion + "}" + name + "{}",
                  {"section '" + cutName +
                   "' is never read: it is not Scene or a record such as Sphere0"}},
             Case{kVersion + "}" + name + "{}" + name + "{}",
                  {"section '" + cutName + "' appears a second time (first on line 1)"}},
             Case{
                 kVersion + "}" + name + "{{}}",
                 {"a '{' inside section '" + cutName + "' opens nothing: sections do not nest",
                  "section '" + cutName +
                      "' is never read: it is not Scene or a record such as Sphere0"}},
             Case{kVersion + "}" + name,
                  {"'" + cutName + "' after the last section is ignored"}},
             Case{kVersion + key, {"the file ends in the key '" + cutKey + "'"}},
             Case{kVersion + key + "=1",
                  {"the file ends in the value of " + cutKey +
                   ": a ';' and a '}' are missing"}},
             Case{kVersion + key + "}",
                  {"the key '" + cutKey +
                   "' in section 'Scene' has no '=' and value before the '}'"}},
             Case{kVersion + key + "=;}", {cutKey + " has an empty value"}},
             Case{kVersion + key + "=" + value + "}",
                  {"the value of " + cutKey + " runs into a '}': a ';' is missing after '" +
                   cutValue + "'"}},
         }) {
        const std::vector<SceneDiagnostic> found = check(c.text);
        ASSERT_EQ(found.size(), c.messages.size()) << c.text;
        for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].text, c.messages[i]);
    }

    // A cut falls before the character that it would split: euro signs of
    // three bytes, cut after 78 bytes.
    std::string euros;
    for (int i = 0; i < 40; ++i) euros += "\xe2\x82\xac";
    const std::vector<SceneDiagnostic> found = check(kVersion + euros + "=1;}");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "unknown key " + euros.substr(0, 78) + "... in Scene is ignored");
}

// The nearest known key is offered within as many edits as the longest known
// key has bytes (NumberOfMaterials, 17): for every key up to that length, and
// for none further from all of them, however long.
TEST(SceneCheck, UnknownKeysAreOfferedTheNearestWithinReach) {
    struct Case {
        std::string key;
        std::string meant;  // empty for none
    };
    for (const Case& c : {
             Case{std::string(17, 'Q'), "Version.Major"},
             Case{std::string(18, 'Q'), ""},
             Case{"Image.Width" + std::string(17, 'x'), "Image.Width"},
             Case{std::string(17, 'x') + "Image.Width", "Image.Width"},
             Case{"NumberOfMaterials" + std::string(17, 's'), "NumberOfMaterials"},
             Case{"NumberOfMaterials" + std::string(18, 's'), ""},
         }) {
        const std::vector<SceneDiagnostic> found = check(kVersion + c.key + "=1;}");
        ASSERT_EQ(found.size(), 1u) << c.key;
        EXPECT_EQ(found[0].text,
                  "unknown key " + c.key + " in Scene is ignored" +
                      (c.meant.empty() ? "" : ": did you mean " + c.meant + "?"));
    }

    // A key of 60 MB costs the check no more than its bytes (each compared
    // with no known key), and its warning no more than a short one.
    const std::string huge(size_t{60} << 20, 'K');
    const std::vector<SceneDiagnostic> found = check(kVersion + huge + "=1;}");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "unknown key " + huge.substr(0, 80) + "... in Scene is ignored");
}
