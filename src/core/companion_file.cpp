#include "core/companion_file.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/companion_sections.h"
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

CompanionFileState companionFile;
const CompanionSectionOwner* const* companionOwners = companionSectionOwners;
int companionOwnerCount = companionSectionOwnerCount;

namespace {

std::uint64_t hashOf(std::string_view bytes) {
    ContentHash h;
    h.add(bytes.data(), bytes.size());
    return h.value();
}

const CompanionSectionOwner* ownerOf(std::string_view name) {
    for (int i = 0; i < companionOwnerCount; ++i)
        if (name == companionOwners[i]->name) return companionOwners[i];
    return nullptr;
}

// The names of the file's sections and the hashes of their bodies, as read or written.
void noteSections(std::string_view text) {
    companionFile.sectionCount = 0;
    std::string_view rest = text.substr(companionPreamble(text).size());
    int line = 0;
    CompanionSection section;
    while (nextCompanionSection(rest, line, section) &&
           companionFile.sectionCount < maxCompanionSections) {
        auto& s = companionFile.sections[companionFile.sectionCount];
        bool again = false;
        for (int i = 0; i < companionFile.sectionCount; ++i)
            again = again || section.name == companionFile.sections[i].name;
        if (again || section.name.size() >= sizeof s.name) continue;
        std::memcpy(s.name, section.name.data(), section.name.size());
        s.name[section.name.size()] = '\0';
        s.hash = hashOf(section.body);
        ++companionFile.sectionCount;
    }
}

// Whether the body of section name in text is the one read or last written.
bool sectionAsRead(std::string_view text, std::string_view name) {
    CompanionSection section;
    const bool there = findCompanionSection(text, name, section);
    for (int i = 0; i < companionFile.sectionCount; ++i)
        if (name == companionFile.sections[i].name)
            return there && hashOf(section.body) == companionFile.sections[i].hash;
    return !there;
}

void clearOwners() {
    for (int i = 0; i < companionOwnerCount; ++i)
        companionOwners[i]->clear();
}

void setNote(const char* text) {
    std::snprintf(companionFile.note, sizeof companionFile.note, "%s", text);
}

// Reads the sections of a companion's text to their owners; false (with the note) when one
// cannot be read.
bool giveSectionsToOwners(std::string_view text) {
    const std::string_view preamble = companionPreamble(text);
    std::string_view rest = text.substr(preamble.size());
    // The lines are counted from the file's first, so that a refusal names the line it means.
    int line = 0;
    for (char c : preamble)
        line += c == '\n';
    CompanionSection section;
    bool done[64] = {};
    bool allRead = true;
    while (nextCompanionSection(rest, line, section)) {
        const CompanionSectionOwner* owner = ownerOf(section.name);
        if (owner == nullptr) continue;
        int k = 0;
        while (companionOwners[k] != owner)
            ++k;
        if (k < 64 && done[k]) continue; // a second section of a name is kept as it is
        if (k < 64) done[k] = true;
        char why[160];
        why[0] = '\0';
        // A section that cannot be read stays empty here and as it is in the file.
        if (!owner->load(section.body, section.firstLine, why, sizeof why)) {
            owner->clear();
            if (allRead)
                std::snprintf(companionFile.note, sizeof companionFile.note, "%s[%.31s]%s%s",
                              "Annexe : section "_cp, owner->name, " gardée à part ; "_cp, why);
            allRead = false;
        }
    }
    return allRead;
}

bool ofStage(const CompanionSectionOwner* owner, CompanionStage stage) {
    if (stage == CompanionStage::all) return true;
    bool before = false;
    for (int i = 0; i < companionSectionsBeforeAccountCount; ++i)
        before = before || companionSectionsBeforeAccount[i] == owner;
    return before == (stage == CompanionStage::beforeAccount);
}

// Where the owners render their sections for one write: a file in memory (no room of the
// register's own), through a small buffer. The writer comes first: flushing finds the rest.
struct Rendering {
    CompanionWriter writer;
    ScratchFile file;
    char buffer[4096];
};
static_assert(std::is_standard_layout_v<Rendering>);

bool flushToScratch(CompanionWriter& w) {
    auto& r = reinterpret_cast<Rendering&>(w);
    const bool ok = appendToScratchFile(r.file, w.out, w.used);
    w.used = 0;
    return ok;
}

// The edits of every owner of the stage that has something to write (with whole, every such
// owner's whole section), those written with the writer read back from the rendering; returns
// how many, -1 when one could not be made.
constexpr int maxEdits = 16;
int ownerEdits(Rendering& r, CompanionEdit* edits, bool whole,
               CompanionStage stage = CompanionStage::all) {
    if (!openScratchFile(r.file)) return -1;
    r.writer = companionWriter(r.buffer, sizeof r.buffer);
    r.writer.flush = flushToScratch;
    std::size_t from[maxEdits], to[maxEdits];
    int n = 0;
    for (int i = 0; i < companionOwnerCount && n < maxEdits; ++i) {
        if (!ofStage(companionOwners[i], stage)) continue;
        if (!whole && !companionOwners[i]->changed()) continue;
        edits[n] = CompanionEdit{};
        from[n] = r.file.length + r.writer.used;
        if (!companionOwners[i]->edit(r.writer, edits[n], whole)) continue;
        to[n] = r.file.length + r.writer.used;
        ++n;
    }
    if (r.writer.used > 0 && !flushToScratch(r.writer)) r.writer.overflowed = true;
    if (r.writer.overflowed) return -1;
    const char* rendered = mapScratchFile(r.file);
    for (int k = 0; k < n; ++k)
        if (edits[k].body.empty() && to[k] > from[k]) {
            if (rendered == nullptr) return -1;
            edits[k].body = std::string_view(rendered + from[k], to[k] - from[k]);
        }
    return n;
}

// Whether an owner of the stage has something to write.
bool stageUnsaved(CompanionStage stage) {
    for (int i = 0; i < companionOwnerCount; ++i)
        if (ofStage(companionOwners[i], stage) && companionOwners[i]->changed()) return true;
    return false;
}

// The new version of the file as parts, from the text it holds now; -1 when it cannot be made.
constexpr int maxParts = companionPartsNeeded(maxCompanionSections * 2, maxEdits);
int newVersion(std::string_view current, WriteBuffer* parts, CompanionEdit* edits, int editCount) {
    return companionParts(current, defaultCompanionPreamble(), edits, editCount, parts, maxParts);
}

void everyOwnerWritten(CompanionStage stage) {
    for (int i = 0; i < companionOwnerCount; ++i)
        if (ofStage(companionOwners[i], stage) && companionOwners[i]->changed())
            companionOwners[i]->written();
}

bool beside(const char* suffix, char* out, std::size_t size) {
    int n = std::snprintf(out, size, "%s%s", companionFile.path, suffix);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

// A new numbered copy of the parts named after the companion and suffix: beside it, else in the
// state folder.
bool writeCopyAside(const char* suffix, const WriteBuffer* parts, int partCount, char* used,
                    std::size_t usedSize) {
    char base[4200];
    FileIdentity like = fileIdentityOf(companionFile.path);
    if (!like.regular) like = fileIdentityOf(accountFile.target);
    if (!like.regular) like.exists = false;
    if (beside(suffix, base, sizeof base) &&
        writeNumberedCopy(base, parts, partCount, like, used, usedSize))
        return true;
    return writeCopyInStateFolder(companionFile.path, suffix, parts, partCount, like, used,
                                  usedSize);
}

} // namespace

// ---- Loading ----------------------------------------------------------------------------------

void loadCompanion() {
    char path[sizeof companionFile.path];
    const char* accountName = accountFile.target[0] != '\0' ? accountFile.target : accountPath;
    const bool named = companionPathFor(accountName, path, sizeof path);
    resetCompanionFile();
    if (!named) {
        companionFile.source = CompanionSource::unreadable;
        return;
    }
    std::memcpy(companionFile.path, path, sizeof path);
    MappedFile file;
    switch (mapRegularFile(companionFile.path, maxCompanionBytes, file)) {
    case ReadStatus::missing: companionFile.source = CompanionSource::missing; return;
    case ReadStatus::ok: break;
    default:
        companionFile.source = CompanionSource::unreadable;
        setNote("Annexe illisible : le registre fait sans elle et ne l'écrit pas."_cp);
        return;
    }
    const std::string_view text(file.data, file.length);
    companionFile.loaded = file.identity;
    const int version = companionVersionOf(text);
    if (version > companionVersion) {
        companionFile.source = CompanionSource::later;
        setNote("Annexe d'une version plus récente : le registre fait sans elle et ne "
                "l'écrit pas."_cp);
    } else if (version == 0) {
        companionFile.source = CompanionSource::damaged;
        companionFile.damagedPending = true;
        companionFile.freshStart = true;
        setNote("Annexe illisible (ligne 1) : elle sera gardée à part avant d'être "
                "réécrite."_cp);
    } else if (!giveSectionsToOwners(text)) {
        companionFile.source = CompanionSource::damaged;
        companionFile.damagedPending = true;
        noteSections(text);
    } else {
        companionFile.source = CompanionSource::loaded;
        noteSections(text);
    }
    unmapFile(file);
}

bool companionUnsaved() {
    for (int i = 0; i < companionOwnerCount; ++i)
        if (companionOwners[i]->changed()) return true;
    return false;
}

bool unsavedChanges() { return account.dirty || companionUnsaved(); }

// ---- Writing ----------------------------------------------------------------------------------

// The write of the stage's sections, rendered into rendering.
static CompanionSaveResult writeRendered(Rendering& rendering, CompanionStage stage) {
    companionFile.fault = WriteFault::none;
    if (accountFile.readOnly) return CompanionSaveResult::readOnly;
    if (!stageUnsaved(stage)) return CompanionSaveResult::written;
    if (companionFile.source == CompanionSource::none) loadCompanion();
    if (companionFile.source == CompanionSource::later ||
        companionFile.source == CompanionSource::unreadable) {
        companionFile.fault = WriteFault::other;
        return CompanionSaveResult::refused;
    }
    MappedFile file;
    ReadStatus read = mapRegularFile(companionFile.path, maxCompanionBytes, file);
    if (read != ReadStatus::ok && read != ReadStatus::missing) {
        companionFile.fault =
            read == ReadStatus::notRegular ? WriteFault::notRegular : WriteFault::other;
        return CompanionSaveResult::failed;
    }
    std::string_view current(file.data, file.length);
    const FileIdentity now = file.identity;
    static CompanionEdit edits[maxEdits];
    static WriteBuffer parts[maxParts];
    int editCount = 0;
    CompanionSaveResult result = CompanionSaveResult::failed;

    // Another program changed the file since it was read: its sections are kept, and the
    // register's are written over them unless that program changed one of those too (records
    // added are added to what the file holds). A file removed since is written anew with every
    // section the register holds.
    const bool removed = read == ReadStatus::missing && companionFile.loaded.exists;
    const bool changedOnDisk =
        read == ReadStatus::ok && !sameFileContents(now, companionFile.loaded);
    // A file removed is written anew whole at once, every section of every stage.
    if (removed) stage = CompanionStage::all;
    editCount = ownerEdits(rendering, edits, removed, stage);
    if (editCount < 0) {
        unmapFile(file);
        return CompanionSaveResult::failed;
    }
    bool conflict = changedOnDisk && companionVersionOf(current) != companionVersion;
    for (int i = 0; i < editCount && changedOnDisk && !conflict; ++i)
        conflict = !edits[i].append && !sectionAsRead(current, edits[i].name);
    if (conflict) {
        int n = newVersion(companionVersionOf(current) == companionVersion ? current
                                                                           : std::string_view(),
                           parts, edits, editCount);
        companionFile.recoveryPath[0] = '\0';
        if (n > 0)
            writeCopyAside(".save", parts, n, companionFile.recoveryPath,
                           sizeof companionFile.recoveryPath);
        unmapFile(file);
        return CompanionSaveResult::changed;
    }

    // A damaged file is kept as it was, beside, before it is written over; one another program
    // put in its place since is no longer the damaged one, and its sections are kept.
    if (companionFile.damagedPending && read == ReadStatus::ok && !changedOnDisk) {
        char kept[4200];
        const WriteBuffer whole[] = {{file.data, file.length}};
        if (!writeCopyAside(".bad", whole, 1, kept, sizeof kept)) {
            unmapFile(file);
            return CompanionSaveResult::failed;
        }
    }
    if (companionFile.freshStart && !changedOnDisk) current = {};

    const int n = newVersion(current, parts, edits, editCount);
    if (n <= 0) {
        unmapFile(file);
        return CompanionSaveResult::failed;
    }
    ReplaceOutcome outcome;
    const FileIdentity expected = read == ReadStatus::ok ? now : FileIdentity{};
    switch (
        replaceFileSafely(companionFile.path, parts, n, companionGuard, &expected, "", outcome)) {
    case ReplaceStatus::written: result = CompanionSaveResult::written; break;
    case ReplaceStatus::changed: result = CompanionSaveResult::changed; break;
    case ReplaceStatus::failed: companionFile.fault = outcome.fault; break;
    }
    unmapFile(file);
    // The program's own bytes at the path (a new file whose folder could not be synced, a write
    // in place cut short): the next save takes them for its own and writes again.
    if (result == CompanionSaveResult::failed && (outcome.unsynced || outcome.keptCopy[0] != '\0'))
        companionFile.loaded = outcome.written;
    if (result != CompanionSaveResult::written) {
        if (result == CompanionSaveResult::changed) {
            companionFile.recoveryPath[0] = '\0';
            writeCopyAside(".save", parts, n, companionFile.recoveryPath,
                           sizeof companionFile.recoveryPath);
        }
        return result;
    }
    everyOwnerWritten(stage);
    companionFile.damagedPending = false;
    companionFile.freshStart = false;
    companionFile.source = CompanionSource::loaded;
    companionFile.loaded = outcome.written;
    // What the file holds now, for the next write's comparison.
    MappedFile again;
    if (mapRegularFile(companionFile.path, maxCompanionBytes, again) == ReadStatus::ok) {
        noteSections({again.data, again.length});
        unmapFile(again);
    }
    return CompanionSaveResult::written;
}

CompanionSaveResult writeCompanionFile(CompanionStage stage) {
    Rendering rendering{};
    rendering.file.fd = -1;
    const CompanionSaveResult result = writeRendered(rendering, stage);
    closeScratchFile(rendering.file);
    return result;
}

bool writeCompanionRecoveryCopy() {
    if (!companionUnsaved()) return true;
    if (companionFile.source == CompanionSource::later ||
        companionFile.source == CompanionSource::unreadable ||
        companionFile.source == CompanionSource::none)
        return false;
    MappedFile file;
    ReadStatus read = mapRegularFile(companionFile.path, maxCompanionBytes, file);
    std::string_view current;
    if (read == ReadStatus::ok && !companionFile.freshStart &&
        companionVersionOf({file.data, file.length}) == companionVersion)
        current = {file.data, file.length};
    static CompanionEdit edits[maxEdits];
    static WriteBuffer parts[maxParts];
    const bool removed = read == ReadStatus::missing && companionFile.loaded.exists;
    Rendering rendering{};
    rendering.file.fd = -1;
    const int editCount = ownerEdits(rendering, edits, removed);
    const int n = editCount < 0 ? -1 : newVersion(current, parts, edits, editCount);
    companionFile.recoveryPath[0] = '\0';
    bool ok = n > 0 && writeCopyAside(".save", parts, n, companionFile.recoveryPath,
                                      sizeof companionFile.recoveryPath);
    closeScratchFile(rendering.file);
    unmapFile(file);
    return ok;
}

void resetCompanionFile() {
    companionFile = CompanionFileState{};
    clearOwners();
}
