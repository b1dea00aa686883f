// The translation table files and the text measures used to find a text's key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "game/localization/TextTranslation.h"
#include "game/localization/TranslationTable.h"

using namespace Grainfall;
using engine::LogCapture;
using engine::LogLevel;

namespace {

using Items = std::vector<KeyValueString>;

// Everything a hand-edited file gets wrong at once: CRLF line ends, a comment with texts, a key in
// capitals with a trailing blank, a repeated key, a short line, a keyless line, a blank line, a
// line longer than the header and an escaped line break.
const char* const kMessyFile =
    "label\t English \tSpanish\r\n"
    "# comment\tCommented\tComentado\n"
    "Hello \tHello\tHola\r\n"
    "hello\tSecond\tSegunda\n"
    "short\tOnly English\n"
    "\tNo key\tSin clave\n"
    "\n"
    "long\tLong\tLargo\tExtra\tMore\n"
    "two-lines\tOne\\nTwo\tUna\\nDos";

// Leaving out the codes means that there is no codes file, which Load treats differently from an
// empty one. Nothing is parsed here: the tests call the loading step they are about.
TranslationScriptableFile FileOf(std::string translations, std::optional<std::string> codes = std::nullopt) {
    TranslationScriptableFile file;
    file.translationFile = std::move(translations);
    file.languageCodes = std::move(codes);
    return file;
}

} // namespace

// LoadFromFile does not apply the codes, so the ids are still the header names, trimmed and in
// lower case. Comment, keyless and blank lines give nothing, columns beyond the header are
// dropped, and the short line adds its text to English only. Both "hello" rows stay, in file
// order.
TEST(LocalizationTable, MessyTranslationsFileIsParsedAsWritten) {
    const std::vector<Language> languages = FileOf(kMessyFile).LoadFromFile();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0].id, "english");
    EXPECT_EQ(languages[1].id, "spanish"); // the header's CR is trimmed off the name
    EXPECT_EQ(languages[0].items, (Items{{"hello", "Hello"},
                                         {"hello", "Second"},
                                         {"short", "Only English"},
                                         {"long", "Long"},
                                         {"two-lines", "One\nTwo"}}));
    // Texts keep their CR: only keys and names are trimmed.
    EXPECT_EQ(languages[1].items, (Items{{"hello", "Hola\r"},
                                         {"hello", "Segunda"},
                                         {"long", "Largo"},
                                         {"two-lines", "Una\nDos"}}));
    EXPECT_TRUE(languages[0].font.empty());
}

// The first header column only labels the keys, so "key" alone gives no language. A row without a
// tab has no text and adds no item: of "only-key" and "yes", just "yes" is counted.
TEST(LocalizationTable, DegenerateTranslationsFilesGiveSmallTablesWithoutCrashing) {
    struct Case {
        std::optional<std::string> text;
        size_t languages;
        size_t englishItems;
    } cases[] = {
        {"", 0, 0},
        {"key", 0, 0},
        {"key\tEnglish", 1, 0},
        {"key\tEnglish\n\n\n", 1, 0},
        {"key\tEnglish\nonly-key\nyes\tYes\n", 1, 1},
        {"key\tEnglish\nback\tslash at the end \\", 1, 1},
    };
    for (const Case& c : cases) {
        TranslationScriptableFile file;
        file.translationFile = c.text;
        const auto languages = file.LoadFromFile();
        ASSERT_EQ(languages.size(), c.languages) << *c.text;
        // The first two cases have no language, so indexing has to be skipped for them.
        if (c.languages) {
            EXPECT_EQ(languages[0].items.size(), c.englishItems) << *c.text;
        }
    }
    // A backslash at the very end has no character after it to form an escape, so it is kept as it
    // stands.
    EXPECT_EQ(FileOf("k\tEnglish\nb\tends with \\").LoadFromFile()[0].items[0].value, "ends with \\");

    LogCapture cap;
    // Neither text is set here, unlike the empty string in the cases above. Both loaders then
    // return nothing, and the missing translations file is logged.
    TranslationScriptableFile missing;
    EXPECT_TRUE(missing.LoadFromFile().empty());
    EXPECT_TRUE(missing.LoadCodes().empty());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "LANGUAGE - Missing translations file"));
}

// The result maps name to code, the reverse of the column order: "EN" and "English" become the
// pair english, en. A row needs three columns, so "x, fr" is dropped. The first column may be
// empty, and columns after the third are ignored.
TEST(LocalizationTable, CodesFileSkipsShortLinesAndNormalisesBothColumns) {
    const auto codes = FileOf("", "# no tabs here\n"
                                  "x\tEN\tEnglish\r\n"
                                  "x\tpt-br\t Portuguese (Brazil) \n"
                                  "x\tfr\n"
                                  "\n"
                                  "\tde\tGerman\textra\n")
                           .LoadCodes();
    EXPECT_EQ(codes, (Items{{"english", "en"}, {"portuguese (brazil)", "pt-br"}, {"german", "de"}}));
}

// The list is changed in place and keeps its order and its texts. A name without a code is marked
// in its id, so it stays visible but matches no locale.
TEST(LocalizationTable, CodesRenameLanguagesIgnoringCaseAndMarkTheUnknown) {
    std::vector<Language> languages{Language("English"), Language("klingon"), Language("german")};
    languages[0].items = {{"yes", "Yes"}};
    languages[0].font = {"/fonts/a.ttf", ""};
    // The first matching pair wins: "English" becomes en, and the later ENGLISH pair with xx is
    // not used.
    TranslationScriptableFile::SetLanguageCode(languages, {{"german", "de"}, {"english", "en"}, {"ENGLISH", "xx"}});
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages[0].id, "en");
    EXPECT_EQ(languages[0].items, (Items{{"yes", "Yes"}}));
    // The font set above is gone after the renaming, while the items were kept.
    EXPECT_TRUE(languages[0].font.empty());
    EXPECT_EQ(languages[1].id, "NOT FOUND - klingon");
    EXPECT_EQ(languages[2].id, "de");
}

// Load replaces whatever languages were there, so "old" disappears.
TEST(LocalizationTable, LoadBuildsTheTableAndUsesCodesOnlyWhenTheirFileIsThere) {
    TranslationScriptableFile file = FileOf(kMessyFile, "x\ten\tenglish\n");
    file.languages = {Language("old")};
    file.Load();
    ASSERT_EQ(file.languages.size(), 2u);
    EXPECT_EQ(file.languages[0].id, "en");
    EXPECT_EQ(file.languages[1].id, "NOT FOUND - spanish");
    ASSERT_NE(file.Find("en"), nullptr);
    // After the renaming a language is found by its code and no longer by its name.
    EXPECT_EQ(file.Find("english"), nullptr);

    // Without a codes file the names stay as ids and are not marked as not found.
    TranslationScriptableFile noCodes = FileOf(kMessyFile);
    noCodes.Load();
    EXPECT_EQ(noCodes.languages[0].id, "english");
}

// AddNew merges a newer file into a loaded table without touching what is there: "yes" keeps its
// old texts and Spanish its font. Of the two "no" rows the first is used. "maybe" reaches English
// only, as its row has no Spanish text, and French is reported but not added.
TEST(LocalizationTable, AddNewOnlyAppendsMissingKeysToKnownLanguages) {
    TranslationScriptableFile file = FileOf("k\tEnglish\tSpanish\nyes\tYes\tSí\n", "x\ten\tenglish\nx\tes\tspanish\n");
    file.Load();
    // The font is set after Load because Load builds the languages afresh.
    file.languages[1].font = {"/fonts/es.ttf", "/fonts/es-bold.ttf"};
    file.translationFile = "k\tEnglish\tSpanish\tFrench\n"
                           "yes\tYES CHANGED\tSÍ\tOui\n"
                           "no\tNo\tNo\tNon\n"
                           "no\tNope\tNi hablar\tNan\n"
                           "maybe\tMaybe\n";
    file.languageCodes = "x\ten\tenglish\nx\tes\tspanish\nx\tfr\tfrench\n";

    LogCapture cap;
    file.AddNew();
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "LANGUAGE - Language not found in original list - fr"));
    ASSERT_EQ(file.languages.size(), 2u);
    EXPECT_EQ(file.languages[0].items, (Items{{"yes", "Yes"}, {"no", "No"}, {"maybe", "Maybe"}}));
    EXPECT_EQ(file.languages[1].items, (Items{{"yes", "Sí"}, {"no", "No"}}));
    EXPECT_EQ(file.languages[1].font.regularPath, "/fonts/es.ttf");
}

// Check reports a fault as file, line and reason, and leaves the error empty when it passes. Lines
// are counted from 1 with the header as the first.
TEST(LocalizationTable, TheStartUpCheckNamesTheFileAndLineOfEachFault) {
    const std::string codes = "English\ten\tEnglish\nEspañol\tes\tSpanish\n";
    const std::string header = "key\tEnglish\tSpanish\n";
    struct Case {
        const char* what;
        std::string translations;
        std::string codes;
        std::string expected; // empty: passes
    };
    // An empty last column passes, as in the "bye" row of the good file, because the column is
    // there; leaving it out makes the row short. The literal with \xE7 is split in two because the
    // "a" after it would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"a good file, CRLF and comments included", header + "# note\nhi\tHi\tHola\r\n\nbye\tBye\t\n", codes, ""},
        {"a short row", header + "hi\tHi\tHola\nbye\tBye\n", codes, "t.tsv:3: \"bye\" has 1 texts for 2 languages"},
        {"extra columns", header + "hi\tHi\tHola\tSalut\n", codes, "t.tsv:2: \"hi\" has 4 columns, the header 3"},
        {"no English column", "key\tSpanish\nhi\tHola\n", codes, "t.tsv:1: there is no English (en) column"},
        {"English not first", "key\tSpanish\tEnglish\nhi\tHola\tHi\n", codes,
         "t.tsv:1: the first language is \"es\"; English (en), which unmatched locales fall back to, must come first"},
        {"a language without a code", "key\tEnglish\tKlingon\nhi\tHi\tnuqneH\n", codes,
         "t.tsv:1: language \"Klingon\" has no code in c.tsv"},
        {"invalid UTF-8 in a text", header + "hi\tHi\tHol\xC3\n", codes, "t.tsv:2: not valid UTF-8"},
        {"an overlong form", header + "hi\tHi\t\xC0\xAF\n", codes, "t.tsv:2: not valid UTF-8"},
        {"a surrogate", header + "x\ty\tz\nhi\tHi\t\xED\xA0\x80\n", codes, "t.tsv:3: not valid UTF-8"},
        {"invalid UTF-8 in the codes", header + "hi\tHi\tHola\n", codes + "Fran\xE7" "ais\tfr\tFrench\n",
         "c.tsv:3: not valid UTF-8"},
        {"a header without languages", "key\n", codes, "t.tsv:1: the header names no language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const bool ok = TranslationScriptableFile::Check(c.translations, c.codes, "t.tsv", "c.tsv", &error);
        EXPECT_EQ(ok, c.expected.empty());
        EXPECT_EQ(error, c.expected);
    }
    // Runs the same kind of check on the files that ship with the game, and prints the fault if
    // there is one.
    std::string error;
    EXPECT_TRUE(CheckShippedTranslations(error)) << error;
}

// Lowercasing has to reach beyond ASCII, to accented Latin and Cyrillic letters, and trimming has
// to remove no-break spaces as well as tabs and line ends.
TEST(LocalizationTable, LowercaseAndTrimCoverTheLettersOfOurLanguages) {
    const std::pair<const char*, const char*> cases[] = {
        {"  PLAY\t\r\n", "play"},
        {"ÉCHANGER", "échanger"},
        {"ÜBER Straße", "über straße"},
        {"ИГРАТЬ Ёж", "играть ёж"},
        {"\u00a0Zoë\u00a0", "zoë"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimText(ToLowerText(in)), out) << in;
}

// Similarity is 1 minus the distance divided by the longer length: kitten and sitting differ in 3
// places out of 7, giving 1 - 3/7. If either text is empty, both measures are 0, even for two
// empty texts, so an empty text never counts as a match.
TEST(LocalizationSimilarity, MeasuresCountUtf16UnitsAndCase) {
    // The emoji followed by "a" is three units long against one, so the distance is 2 and the
    // similarity 1 - 2/3. The two emoji differ in one unit of two, which gives 0.5.
    struct Case {
        const char* source;
        const char* target;
        int distance;
        double similarity;
    } cases[] = {
        {"", "", 0, 0},
        {"", "abc", 0, 0},
        {"abc", "", 0, 0},
        {"play", "play", 0, 1},
        {"play", "pray", 1, 0.75},
        {"abc", "abcd", 1, 0.75},
        {"Play", "play", 1, 0.75},
        {"kitten", "sitting", 3, 1 - 3.0 / 7},
        {"flaw", "lawn", 2, 0.5},
        {"é", "e", 1, 0},          // one unit each, whatever the byte count
        {"jogar", "jógar", 1, 0.8},
        {"\U0001F600a", "a", 2, 1 - 2.0 / 3}, // a surrogate pair is two units
        {"\U0001F600", "\U0001F601", 1, 0.5},  // that share their first unit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeLevenshteinDistance(c.source, c.target), c.distance) << c.source << " / " << c.target;
        // The comparison allows for rounding, since a value such as 3/7 has no exact double.
        EXPECT_DOUBLE_EQ(CalculateSimilarity(c.source, c.target), c.similarity) << c.source << " / " << c.target;
    }
}

// The limit itself does not count. Against a hundred times "a", the text with 80 of them scores
// exactly 0.8 and is refused, while the one with 81 scores 0.81 and is accepted.
TEST(LocalizationSimilarity, KeyIsTheMostSimilarEnglishTextAboveFourFifths) {
    const std::string eighty = std::string(80, 'a') + std::string(20, 'b');
    const std::string eightyOne = std::string(81, 'a') + std::string(19, 'b');
    // English is the second language here, so it has to be found by its code and not by its place
    // in the table.
    TranslationScriptableFile table = FileOf("k\tSpanish\tEnglish\n"
                                             "play\tJugar\tPlay \n"
                                             "first\tx\tSame Text\n"
                                             "second\tx\tsame text\n"
                                             "pray\tx\tPRAYS\n"
                                             "long\tx\t" + std::string(100, 'a') + "\n",
                                             "x\ten\tenglish\nx\tes\tspanish\n");
    table.Load();
    // "plays" is one edit from both "play" and "prays", 4 of 5 each time, so neither passes.
    // "prays!" is one edit from "prays" over six units, about 0.83, and does.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"  PLAY ", "play"},       // capitals and blanks do not count
        {"Same text", "first"},    // a tie keeps the earlier item
        {"Jugar", "kept"},         // only English texts are compared
        {"plays", "kept"},         // 0.8 is not enough
        {"prays!", "pray"},        // 5 of 6
        {eighty, "kept"},
        {eightyOne, "long"},
        {"", "kept"},
    };
    for (const Case& c : cases) EXPECT_EQ(AssignKeyFor(table, c.text, "kept"), c.expected) << c.text;

    // The Spanish text matches exactly, but with no English to compare against the old key is
    // returned unchanged.
    TranslationScriptableFile noEnglish = FileOf("k\tSpanish\nplay\tJugar\n");
    noEnglish.Load();
    EXPECT_EQ(AssignKeyFor(noEnglish, "Jugar", "kept"), "kept");
}
