// Messages fitted to a line: paths shortened from the left, words never cut.
#include "fixture.h"

#include "screen/status_message.h"

#include <functional>
#include <string>

namespace {

std::string fitted(int columns, const char* format, const char* path = nullptr) {
    char out[512];
    fitMessage(out, sizeof out, columns, format, path);
    return out;
}

} // namespace

TEST(StatusMessage, FitsBetweenWordsAndPathsFromTheLeft) {
    struct Case {
        int columns;
        const char* format;
        const char* path;
        const char* want;
    } cases[] = {
        {63, "Imprimé dans '%s'"_cp, "talvor-tout.pdf", "Imprimé dans 'talvor-tout.pdf'"_cp},
        {42, "Imprimé dans '%s'"_cp, "/home/ann/comptes/dossier/talvor-tout.pdf",
         "Imprimé dans '.../dossier/talvor-tout.pdf'"_cp},
        // A name longer than the room keeps its end.
        {30, "Imprimé dans '%s'"_cp, "/a/talvor-tres-long-nom-de-fichier.pdf",
         "Imprimé dans '...-fichier.pdf'"_cp},
        // A copy in the state folder: its folder kept, the account's path after it cut at a '%'.
        {60, "Gardée dans '%s'"_cp,
         "/home/ann/.local/state/talvor/~0123456789abcdef%comptes%2024%talvor.dat.save-20241221",
         "Gardée dans '.../talvor/...%2024%talvor.dat.save-20241221'"_cp},
        // A copy in the state folder, its name longer than the room: the folder is kept.
        {60, "Copie dans '%s'",
         "/home/ann/.local/state/talvor/%home%ann%Documents%Banque%talvor.dat.save-20241221-120000",
         "Copie dans '.../talvor/...%talvor.dat.save-20241221-120000'"},
        // Unless it would leave the name less than half the room.
        {40, "Copie dans '%s'", "/home/ann/un-dossier-au-nom-long/talvor.dat.save-20241221-120000",
         "Copie dans '...dat.save-20241221-120000'"},
        {80, "Erreur d'écriture: compte gardé dans '%s'"_cp, "./talvor.dat.tmp-AbC123",
         "Erreur d'écriture: compte gardé dans 'talvor.dat.tmp-AbC123'"_cp},
        // Words give way whole, never half a word or half a number.
        {40, "L'impression ne s'est pas terminée en 10 s : abandonnée"_cp, nullptr,
         "L'impression ne s'est pas terminée en..."_cp},
        {20, "1234567890123456789012345", nullptr, "12345678901234567..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitted(c.columns, c.format, c.path), c.want) << c.format;
}

TEST(StatusMessage, FittedMessagesNeverPassTheirColumns) {
    const char* path = "/home/utilisateur/un/chemin/tres/long/pour/voir/talvor.dat.save.12";
    for (int columns = 4; columns <= 80; ++columns) {
        EXPECT_LE(fitted(columns, "Copie gardée dans '%s'"_cp, path).size(),
                  static_cast<std::size_t>(columns))
            << columns;
        EXPECT_LE(fitted(columns, "des mots et encore des mots pour remplir").size(),
                  static_cast<std::size_t>(columns));
    }
}

// A message on the status line gives way whole at the next drawing of the line's values: no
// tail of it stays between them.
class StatusLineMessage : public RegisterTest {};

TEST_F(StatusLineMessage, IsNeverLeftHalfCoveredByTheValues) {
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"a message fitted to the line",
         [] {
             writeStatusMessage(80, false, "Copie reprise ; ancien compte dans '%s'",
                                "/home/ann/comptes/talvor.dat.avant-reprise");
         }},
        {"a save that failed",
         [this] {
             std::snprintf(accountPath, sizeof accountPath, "%s", "absent/talvor.dat");
             press({keys::F2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetGlobalState();
        console = &con;
        openNumbered(30);
        c.write();
        ASSERT_EQ(text(25).find(" F1 Aide"), std::string::npos) << text(25);
        press({keys::Up});
        const std::string shown = text(25);
        drawStatusLine();
        EXPECT_EQ(shown, text(25));
    }
}
