// The platform's part of the review (F3): the statement files offered, the download folder as
// xdg-user-dir finds it, and talvor-import run as a child process with the account's image.
#include "core/account.h"
#include "core/review_protocol.h"
#include "platform/review_process.h"
#include "platform/statement_files.h"
#include "platform/statement_formats.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// HOME and XDG_CONFIG_HOME for one test, given back after it.
class Environment {
  public:
    // A null config removes XDG_CONFIG_HOME rather than leaving the developer's own value in
    // place, so the lookup under test falls back to .config below the given HOME.
    explicit Environment(const std::string& home, const char* config = nullptr) {
        // Both values are saved before either is changed, or the destructor would give back the
        // test's own.
        keep("HOME"), keep("XDG_CONFIG_HOME");
        setenv("HOME", home.c_str(), 1);
        if (config) setenv("XDG_CONFIG_HOME", config, 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    // A variable that was not set is removed again, not set to an empty string. When two of these
    // overlap in one test, the later one is destroyed first and gives back what the earlier one
    // had set.
    ~Environment() {
        for (auto& [name, value] : kept)
            if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
            else unsetenv(name.c_str());
    }

  private:
    // Name, then whether it was set, then its value. The flag tells an unset variable from an
    // empty one, as both are kept with an empty string.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> kept;
    void keep(const char* name) {
        const char* v = std::getenv(name);
        // The value is copied into a string, since the pointer getenv returns may not outlive the
        // setenv that follows.
        kept.push_back({name, {v != nullptr, v ? v : ""}});
    }
};

// Writes the file, then moves its access and modification times back by secondsAgo, so the order
// by age doesn't hang on how fast the test runs. The ASSERT makes the return type void, and its
// failure leaves only this helper: the calling test goes on.
void writeAged(const std::string& path, const std::string& text, int secondsAgo) {
    TempFolder::write(path, std::vector<unsigned char>(text.begin(), text.end()));
    timeval times[2] = {{0, 0}, {0, 0}};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Shared by the tests below. After a listing only the first n entries belong to it; the rest may
// be left from an earlier test.
StatementFile files[maxStatementFiles];
// The folders of the last listing. shown and pathOf both read it, so a StatementFile is only
// meaningful with the listing that filled this.
StatementFolders looked;

std::vector<std::string> shown(const StatementFile* listed, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        // Larger than one name, because the text may have the folder in front, as in
        // "Téléchargements/carte.Csv".
        char text[2 * statementNameBytes];
        statementFileShown(listed[i], looked, text, sizeof text);
        v.push_back(text);
    }
    return v;
}

std::string pathOf(const StatementFile& file) {
    char path[statementPathBytes + statementNameBytes];
    statementFilePath(file, looked, path, sizeof path);
    return path;
}

} // namespace

// The relative paths count on the current folder being the temporary one, while HOME is absolute.
// The expected order follows the ages across both folders: 50, 100, 300, then 500 seconds.
TEST(StatementFiles, TheStatementsOfBothFoldersNewestFirstAndNothingElse) {
    TempFolder folder;
    mkdir("compte", 0700);
    mkdir("home", 0700);
    mkdir("home/Téléchargements", 0700);
    Environment environment(folder.path + "/home");
    writeAged("compte/talvor.dat", "", 0);
    writeAged("compte/ancien.qif", "!Type:Bank\n", 500);
    writeAged("compte/JANVIER.OFX", "<OFX>", 100);
    writeAged("compte/notes.txt", "", 10);
    writeAged("compte/releve.csv.bak", "", 10);
    writeAged("compte/.csv", "", 10);
    writeAged("home/Téléchargements/carte.Csv", "", 50);
    writeAged("home/Téléchargements/export.qfx", "", 300);
    mkdir("compte/dossier.ofx", 0700);                           // a folder
    // The link is created last yet expected at the end of the list: it must be dated by its
    // target, 500 seconds old, and not by itself.
    ASSERT_EQ(symlink("ancien.qif", "compte/lien.qif"), 0);      // a link to a statement
    ASSERT_EQ(symlink("nulle-part.csv", "compte/casse.csv"), 0); // a dangling link
    // A pipe with a statement's extension must be left out by its kind; opening one to read would
    // block until a writer came.
    ASSERT_EQ(mkfifo("compte/tube.ofx", 0600), 0);

    // Cleared because the variable is shared, so nothing an earlier test found can satisfy the
    // checks below.
    looked = StatementFolders{};
    const int n = listStatementFiles("compte/talvor.dat", files, maxStatementFiles, looked);
    EXPECT_EQ(shown(files, n),
              (std::vector<std::string>{"Téléchargements/carte.Csv", "JANVIER.OFX",
                                        "Téléchargements/export.qfx", "ancien.qif", "lien.qif"}));
    EXPECT_EQ(pathOf(files[1]), "compte/JANVIER.OFX");
    EXPECT_EQ(pathOf(files[0]), folder.path + "/home/Téléchargements/carte.Csv");
    // The text "!Type:Bank" has 10 bytes and its newline makes 11.
    EXPECT_EQ(files[3].size, 11);
    EXPECT_EQ(std::string(looked.account), "compte");
    EXPECT_EQ(std::string(looked.downloads), folder.path + "/home/Téléchargements");

    // The account in the current folder: the names alone. The download folder being that
    // same folder, it is listed once.
    ASSERT_EQ(chdir("home/Téléchargements"), 0);
    Environment same(folder.path + "/home");
    const int m = listStatementFiles("talvor.dat", files, maxStatementFiles, looked);
    EXPECT_EQ(shown(files, m), (std::vector<std::string>{"carte.Csv", "export.qfx"}));
    EXPECT_EQ(pathOf(files[0]), "carte.Csv");
    EXPECT_EQ(std::string(looked.account), ".");
    // Empty when no second folder was listed, which is how the result tells that the two were the
    // same.
    EXPECT_EQ(std::string(looked.downloads), "");
    // Back to the folder the test began in, so that the current folder is not one inside the tree
    // when the temporary folder goes.
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
}

// The extensions the formats' table lists, whatever their length and case; the others not.
TEST(StatementFiles, TheExtensionsOfTheFormatsTable) {
    TempFolder folder;
    // This HOME does not exist, so no download folder adds files to the list.
    Environment environment(folder.path + "/nobody");
    std::vector<std::string> listed;
    int age = 0;
    for (const StatementFormatName& format : statementFormatNames) {
        // The table holds up to four extensions for a format, with a null after the last when
        // there are fewer; both bounds are needed.
        for (int k = 0; k < 4 && format.extensions[k] != nullptr; ++k) {
            std::string name = "releve-" + std::string(format.name) + "." + format.extensions[k];
            // Every second extension is tried in capitals. The whole name is changed, before it is
            // written and recorded, so the expected text matches the file.
            if (k % 2 == 1)
                for (char& c : name)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            writeAged(name, "", ++age);
            // Only the first format.listed extensions are offered; the others are written too and
            // must stay out. With three extensions and listed at 2, files aged 1, 2 and 3 seconds
            // give two expected names. The age grows with each file, so the order of writing is
            // the order of the list.
            if (k < format.listed) listed.push_back(name); // the newest first
        }
    }
    looked = StatementFolders{};
    const int n = listStatementFiles("talvor.dat", files, maxStatementFiles, looked);
    EXPECT_EQ(shown(files, n), listed);
}

TEST(StatementFiles, AtMostTheNewestOnes) {
    TempFolder folder;
    Environment environment(folder.path + "/nobody");
    // File i is i seconds old, so the 20 beyond the limit are the oldest and must be the ones
    // dropped. By name r10 would come before r2, so an alphabetical order would fail too.
    for (int i = 0; i < maxStatementFiles + 20; ++i)
        writeAged("r" + std::to_string(i) + ".csv", "", i);
    looked = StatementFolders{};
    const int n = listStatementFiles("talvor.dat", files, maxStatementFiles, looked);
    ASSERT_EQ(n, maxStatementFiles);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(pathOf(files[i]), "r" + std::to_string(i) + ".csv");
    EXPECT_EQ(std::string(looked.downloads), "");
}

TEST(StatementFiles, TheDownloadFolderAsXdgUserDirFindsIt) {
    // Each text is a whole user-dirs.dirs file. The accepted ones show that leading spaces and a
    // missing final newline do no harm, that the last assignment wins, and that a backslash keeps
    // the next quote or dollar sign literal.
    struct Case {
        const char* text;
        const char* folder; // null: not set
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "/home/ann/Téléchargements"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n  XDG_DOWNLOAD_DIR=\"$HOME/dl\"",
         "/home/ann/dl"},
        {"XDG_DOWNLOAD_DIR=\"/srv/dl\"\nXDG_DOWNLOAD_DIR=\"$HOME/later\"\n", "/home/ann/later"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ann"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n", "/home/ann/a \"b\" $c"},
        {"XDG_DOWNLOAD_DIR=\"dl\"\n", nullptr},           // neither $HOME nor absolute
        {"XDG_DOWNLOAD_DIR=\"$HOME/dl\n", nullptr},       // no closing quote
        {"XDG_DOWNLOAD_DIR=$HOME/dl\n", nullptr},         // no quotes
        {"#XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", nullptr},    // a comment
        {"XDG_DOWNLOAD_DIRS=\"$HOME/dl\"\n", nullptr},    // another name
        {"XDG_DOWNLOAD_DIR=\"$HOMEWORK/dl\"\n", nullptr}, // not $HOME
    };
    for (const Case& c : cases) {
        // Read back only when a folder is found; a refused text is judged by the return value
        // alone.
        char out[256] = "unchanged";
        const bool found = downloadDirIn(c.text, std::strlen(c.text), "/home/ann", out, sizeof out);
        EXPECT_EQ(found, c.folder != nullptr) << c.text;
        if (found) { EXPECT_EQ(std::string(out), c.folder) << c.text; }
    }

    // The file of $XDG_CONFIG_HOME, else of ~/.config; its folder when it is one, else
    // ~/Téléchargements, else ~/Downloads.
    TempFolder folder;
    const std::string home = folder.path;
    mkdir("conf", 0700), mkdir(".config", 0700), mkdir("dl", 0700), mkdir("Downloads", 0700);
    writeAged("conf/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", 0);
    char out[statementPathBytes];
    {
        // The block ends this environment before the next begins, so the later calls look in
        // .config and not in conf.
        Environment environment(home, (home + "/conf").c_str());
        ASSERT_TRUE(downloadFolder(out, sizeof out));
        EXPECT_EQ(std::string(out), home + "/dl");
    }
    Environment environment(home);
    ASSERT_TRUE(downloadFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), home + "/Downloads") << "no ~/.config/user-dirs.dirs";
    // Downloads still exists, so this shows which of the two is preferred.
    mkdir("Téléchargements", 0700);
    ASSERT_TRUE(downloadFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), home + "/Téléchargements");
    writeAged(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/absent\"\n", 0);
    ASSERT_TRUE(downloadFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), home + "/Téléchargements") << "the folder it names is missing";
    writeAged(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", 0);
    ASSERT_TRUE(downloadFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), home + "/dl");
    // rmdir works as the three folders are empty. The settings file still names dl, now gone, and
    // both fallbacks are gone as well, so nothing is left to return.
    rmdir("Téléchargements"), rmdir("Downloads"), rmdir("dl");
    EXPECT_FALSE(downloadFolder(out, sizeof out));
}

// ---- talvor-import as a child process ------------------------------------------------------

namespace {

// Kept outside the functions because takeAll is handed only bytes and a length, with no place for
// a pointer to the caller's string.
std::string answer;
// May be called several times for one answer, so it appends; returning the full length says that
// all was taken.
std::size_t takeAll(const char* bytes, std::size_t length) {
    answer.append(bytes, length);
    return length;
}

struct Ran {
    bool ok;
    std::string text, why;
};
// Runs one review and gathers its outcome. By default the image is ten zero bytes, an empty
// account, and place 0 chooses no account of the statement.
Ran runReview(const char* program, const std::string& statement, int place = 0,
              std::size_t limit = reviewAnswerLimit,
              const std::string& image = std::string(10, '\0'),
              int deadline = reviewDeadlineMilliseconds) {
    // The part and the request point into image and statement without copying, so both must live
    // until the run returns.
    const WriteBuffer parts[] = {{image.data(), image.size()}};
    StatementReviewRequest request{statement.c_str(), place, parts, 1};
    // Without this the answer would follow that of the run before.
    answer.clear();
    char why[200] = "";
    bool ok = runReviewProcess(program, request, takeAll, why, sizeof why, deadline, limit);
    return {ok, answer, why};
}

} // namespace

TEST(ReviewProcess, TalvorImportAnswersWithThePlanOfTheAccountItIsHanded) {
    const std::string fixtures = TALVOR_SOURCE_DIR "/tests/import/fixtures/";
    // An empty account: every line to add.
    Ran r = runReview(TALVOR_IMPORT_PROGRAM, fixtures + "releve.qif");
    ASSERT_TRUE(r.ok) << r.why;
    // The 15 characters are 12 for the name, a tab, a version of one digit and the newline.
    EXPECT_EQ(r.text.substr(0, 15), "talvor-revue\t" + std::to_string(reviewFormatVersion) + "\n");
    EXPECT_NE(r.text.find("\tajouter\t"), std::string::npos) << r.text;
    // The closing line shows that the answer came through to its end and was not cut short.
    EXPECT_EQ(r.text.substr(r.text.size() - 4), "fin\n");
    // An account of several: the second chosen by its place.
    r = runReview(TALVOR_IMPORT_PROGRAM, fixtures + "compte-et-carte.ofx");
    EXPECT_NE(r.text.find("\ncomptes\t2\n"), std::string::npos) << r.text;
    r = runReview(TALVOR_IMPORT_PROGRAM, fixtures + "compte-et-carte.ofx", 2);
    EXPECT_NE(r.text.find("\tcarte\t1\tEUR\t"), std::string::npos) << r.text;
    // A statement named like an option is still a statement.
    r = runReview(TALVOR_IMPORT_PROGRAM, "--francs");
    // The run succeeds even though the statement is missing: the program reports that inside its
    // answer, as an "erreur" line.
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_NE(r.text.find("erreur\t--francs : fichier introuvable"), std::string::npos) << r.text;
    // An account image as large as any, read whole before the program answers.
    std::vector<Operation> ops(maxOperations, Operation{0, 1, 1, 0, 2000, 0, "", 0.0});
    // The image is a ten-byte header with the number of operations at offset 6, then the
    // operations themselves as they lie in memory.
    std::string image(10, '\0');
    const std::int32_t count = maxOperations;
    // Copied bytewise, since offset 6 is not aligned for a 32-bit integer.
    std::memcpy(&image[6], &count, 4);
    image.append(reinterpret_cast<const char*>(ops.data()), sizeof(Operation) * ops.size());
    r = runReview(TALVOR_IMPORT_PROGRAM, fixtures + "releve.ofx", 0, reviewAnswerLimit, image);
    ASSERT_TRUE(r.ok) << r.why;
    // The whole plan, though the account has no room for its additions: the register says so.
    EXPECT_NE(r.text.find("\tajouter\t"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.substr(r.text.size() - 4), "fin\n");
}

TEST(ReviewProcess, AProgramThatCannotAnswerSaysWhy) {
    TempFolder folder;
    // Writes a shell script that plays the program and returns its path. It must be made
    // executable, or the launch itself would fail and hide the case being tested.
    auto standIn = [&](const char* name, const char* script) {
        const std::string path = folder.path + "/" + name;
        const std::string text = std::string("#!/bin/sh\n") + script + "\n";
        TempFolder::write(path, std::vector<unsigned char>(text.begin(), text.end()));
        chmod(path.c_str(), 0700);
        return path;
    };
    // With exec the command replaces the shell, so ending the child ends the command too instead
    // of leaving it behind with the output still open.
    const std::string endless = standIn("endless", "exec yes");
    const std::string deaf = standIn("deaf", "exec sleep 30");
    // Closing the output gives the reader its end of file while the process still runs, so that
    // end alone does not mean the child has finished.
    const std::string lingering = standIn("lingering", "exec >&-; exec sleep 30");
    const std::string answersThenLingers =
        standIn("answers", "cat >/dev/null; echo 'talvor-revue\t1'; exec >&-; exec sleep 30");
    // In milliseconds; the messages expected below say "2 secondes" and must change with it.
    constexpr int deadline = 2000;
    struct Case {
        const char* program;
        std::size_t size;
        const char* why; // null: the answer counts
    } cases[] = {
        {"/nonexistent/talvor-import", reviewAnswerLimit,
         "le système refuse de lancer talvor-import"},
        // Ends at once, the image unread: no SIGPIPE for the register.
        {"/bin/true", reviewAnswerLimit, "talvor-import s'est arrêté sans répondre"},
        // Answers without end.
        {endless.c_str(), 4096, "la réponse de talvor-import est trop longue"},
        // Never reads the image, never answers; closes its output and lingers: ended at the
        // deadline, never later.
        {deaf.c_str(), reviewAnswerLimit, "talvor-import n'a pas répondu en 2 secondes"},
        {lingering.c_str(), reviewAnswerLimit, "talvor-import n'a pas répondu en 2 secondes"},
        // Its whole answer given, it lingers: the answer counts, the wait ends at the deadline.
        {answersThenLingers.c_str(), reviewAnswerLimit, nullptr},
    };
    // That is 439,966 bytes against the 65,536 of a default Linux pipe, so the write can't
    // complete unless the child reads: it stalls on a deaf child and breaks on one that has ended.
    const std::string image(10 + 44 * 9999, '\0'); // more than a pipe holds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const auto start = std::chrono::steady_clock::now();
        // The statement need not exist, as none of these programs opens it.
        Ran r = runReview(c.program, "releve.ofx", 0, c.size, image, deadline);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.ok, c.why == nullptr);
        EXPECT_EQ(r.why, c.why != nullptr ? c.why : "");
        if (c.why == nullptr) { EXPECT_EQ(r.text, "talvor-revue\t1\n"); }
        // Allows 1.2 seconds beyond the deadline for starting and ending the child: 3.2 in all,
        // far below the 30 the sleeping scripts would take if they were waited for.
        EXPECT_LT(took, std::chrono::milliseconds(deadline + 1200));
    }
}
