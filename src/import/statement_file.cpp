// Reading a statement file and telling its format.
#include "import/csv_reader.h"
#include "import/ofx_reader.h"
#include "import/qif_reader.h"
#include "import/statement.h"
#include "import/statement_text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// On failure bytes is left empty and error is set; on success error is not touched. Each return
// after the open closes the descriptor first.
bool readStatementFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // O_NONBLOCK so that a FIFO does not hang the open; only regular files are read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = statement_text::errorMessage(path, 0,
                                             errno == ENOENT   ? "fichier introuvable"
                                             : errno == EACCES ? "lecture interdite"
                                                               : "impossible d'ouvrir le fichier");
        return false;
    }
    struct stat st;
    // Asked of the open descriptor, not of the path, so that the file checked is the one read
    // below even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = statement_text::errorMessage(path, 0, "ce n'est pas un fichier ordinaire");
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxStatementBytes) {
        close(fd);
        error = statement_text::errorMessage(path, 0, "fichier trop gros (plus de 16 Mo)");
        return false;
    }
    // The size may change while reading: never more than the limit and one byte.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    // The spare byte leaves room for the read that reports the end: a file of 1000 bytes gets a
    // buffer of 1001, the first read may give 1000, the next 0, and the buffer never grows.
    std::size_t got = 0;
    for (;;) {
        // A full buffer means more bytes than fstat announced. It doubles, up to 16777217 bytes;
        // once that is full too, the loop stops and the size test after it refuses the file.
        if (got == bytes.size()) {
            if (bytes.size() > maxStatementBytes) break;
            bytes.resize(std::min(bytes.size() * 2, maxStatementBytes + 1));
        }
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        // A signal came before any byte was read: got has not moved, so the same read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            bytes.clear();
            error = statement_text::errorMessage(path, 0, "erreur de lecture");
            return false;
        }
        // Only 0 is the end of the file; a read shorter than asked just goes round again.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    if (got > maxStatementBytes) {
        bytes.clear();
        error = statement_text::errorMessage(path, 0, "fichier trop gros (plus de 16 Mo)");
        return false;
    }
    return true;
}

// ---- The formats ----------------------------------------------------------------------------

const StatementFormat statementFormats[statementFormatCount] = {
    {statementFormatNames[0], looksLikeOfx,
     [](const std::string& bytes, const std::string& fileName, const StatementReadOptions&) {
         // The OFX and QIF readers take no options, so these lambdas drop them to fit the common
         // signature; capturing nothing, they convert to plain function pointers.
         return readOfxStatement(bytes, fileName);
     }},
    {statementFormatNames[1], looksLikeQif,
     [](const std::string& bytes, const std::string& fileName, const StatementReadOptions&) {
         return readQifStatement(bytes, fileName);
     }},
    {statementFormatNames[2], looksLikeCsv,
     [](const std::string& bytes, const std::string& fileName,
        const StatementReadOptions& options) {
         return readCsvStatement(bytes, fileName, options.columns);
     }},
};

// The first format to recognise the content wins, whatever the name: OFX text in "releve.csv" is
// read as OFX. The pointer is into the static table, so nobody frees it.
const StatementFormat* detectStatementFormat(const std::string& bytes,
                                             const std::string& fileName) {
    for (const StatementFormat& f : statementFormats)
        if (f.recognises(bytes)) return &f;
    std::string ext;
    std::size_t dot = fileName.rfind('.');
    std::size_t slash = fileName.rfind('/');
    // A dot before the last slash belongs to a directory: "releves.2026/juin" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        for (char c : fileName.substr(dot + 1))
            ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Null slots of the extension lists are passed over. The others match only in lower case and
    // without the dot, as ext is built: "RELEVE.QFX" gives "qfx".
    for (const StatementFormat& f : statementFormats)
        for (const char* e : f.named.extensions)
            if (e && ext == e) return &f;
    return nullptr;
}

StatementResult readStatement(const std::string& bytes, const std::string& fileName,
                              const StatementReadOptions& options, const StatementFormat** format) {
    const StatementFormat* found = detectStatementFormat(bytes, fileName);
    // Set before the test, so that the caller gets null, not a stale pointer, when no format fits.
    if (format) *format = found;
    if (!found) {
        // "ni OFX, ni QIF, ni CSV reconnu"
        std::string names;
        for (const StatementFormatName& f : statementFormatNames)
            names += (names.empty() ? "ni " : ", ni ") + std::string(f.name);
        // ok is false by default, so the message alone makes this a refusal.
        StatementResult result;
        result.error = statement_text::errorMessage(fileName, 0, names + " reconnu");
        return result;
    }
    return found->read(bytes, fileName, options);
}
