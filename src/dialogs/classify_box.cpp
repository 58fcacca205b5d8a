/*
 * Lets the user make a category rule from the selected operation, and list, change, move and
 * delete the rules there are. classifyOperation fills a Form, runForm edits it and says how it
 * ended, and only then does the caller store the rule with insertRule or replaceRule, so a form
 * left by Echap changes no rule. The list in runRules works on the rules directly, each change
 * taking effect at once. The first rule that matches wins, so a rule's place counts as much as its
 * pattern. Both screens are boxes over the register, which is redrawn under them after a resize.
 */
#include "dialogs/classify_box.h"

#include "core/account.h"
#include "core/categories.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "editing/field_editor.h"
#include "platform/cp437.h"
#include "screen/help.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// ---- Layout -------------------------------------------------------------------------------------

// On the first 22 rows, within the 23 of the smallest screen: rows 4 to 21, the shadow on 22.
constexpr int boxColumn = 5, boxWidth = 72, boxTop = 4, boxBottom = 21;
constexpr int textColumn = 7, textWidth = 68;
constexpr int valueColumn = 26; // the fields' values
// patternWidth also bounds the pattern that classifyOperation proposes, and categoryWidth is the
// room in Form::category without its terminator, so a field never shows less than it can hold by
// typing.
constexpr int patternWidth = 46, categoryWidth = categoryNameBytes - 1, cleanWidth = 26;
constexpr int countRow = 16, messageRow = 17, buttonRow = 19, helpRow = 21;
// drawRules starts one row above firstRuleRow, so the 11 rules stand on rows 7 to 17, between the
// headings on 6 and the message on 19.
constexpr int firstRuleRow = 8, ruleRows = 11;

// The order matters: focus steps through it by one, the first four fields take their names by
// index in drawForm, and the buttons come last and together so that field - createButton indexes
// their columns and words.
enum Field {
    kindField,
    patternField,
    categoryField,
    cleanField,
    renameField,
    createButton,
    rulesButton,
    closeButton,
    fieldCount
};
constexpr int fieldRow[fieldCount] = {10, 11, 12, 13, 14, buttonRow, buttonRow, buttonRow};
constexpr int buttonColumn[3] = {19, 35, 51};
// Indexed by the value of RuleKind, so the words must stay in the order of that enum; runForm
// cycles through the same three values modulo 3.
constexpr const char* kindWords[3] = {"contient", "commence", "motif"};

// A draft, apart from the rules until it is accepted. The category is kept as text, and
// rule.category is brought in line with it only by acceptForm; before that it must not be relied
// on.
struct Form {
    CategoryRule rule;                // its kind, pattern and clean label
    char category[categoryNameBytes]; // as typed (CP437)
    bool rename;                      // the operation takes the clean label
    int editing;                      // the rule being changed, -1 for a new one
    int at;                           // where a new rule goes
    int field;
    char message[96]; // why the rule is refused, "" when nothing
};

void drawFrame(const char* title) {
    drawBoxFace(boxColumn, boxTop, boxBottom, boxWidth, pc::white, pc::blue, title);
    drawBoxShadow(pc::blue, boxColumn + boxWidth, boxTop + 1, boxBottom, boxColumn + 2,
                  boxBottom + 1, boxWidth);
}

// The register under the box, at the terminal's height as it stands (after a resize or a help
// page).
void drawRegisterUnder() {
    // The order matters: the full redraw comes first, then the selected row is drawn over as a
    // plain one, since the box has the user's attention while it is open.
    redrawRegister();
    drawSelectionAsPlain();
}

void drawHelpLine(const char* text) {
    // The text is both cut and padded to the full width, so a shorter text wipes out the longer
    // one before it. The widths count bytes, which are columns here because the texts are CP437,
    // one byte a character.
    writeColored(textColumn, helpRow, pc::lightCyan, pc::blue, "%-*.*s", textWidth, textWidth,
                 text);
}

// ---- What the rule would class -----------------------------------------------------------------

// The operations the rule would class at its place, and how many of them it takes from another
// category; whether it classes the selected operation.
struct Reach {
    int classed, moved;
    bool selected;
};

// Counts by trying the draft on each operation, without touching the rules. An operation held by a
// rule before the draft's place stays there; one held by the rule at that place or after it, or by
// none, goes to the draft. With place 3, an operation of rule index 1 is skipped and one of index
// 3 is counted: a new rule pushes that one down, and an edited rule is that one itself.
Reach reachOf(const Form& f, int category) {
    Reach r{0, 0, false};
    const int place = f.editing >= 0 ? f.editing : f.at;
    for (int i = 0; i < account.count; ++i) {
        const Operation& op = account.operations[i];
        if (!ruleMatches(f.rule, op.label)) continue;
        const int before = ruleFor(op.label);
        if (before >= 0 && before < place) continue; // an earlier rule keeps it
        ++r.classed;
        r.moved += operationCategory(op) != category;
        r.selected = r.selected || i == view.selected;
    }
    return r;
}

void drawReach(const Form& f) {
    char line[128] = "";
    char why[96];
    // An unreadable pattern is never tried on the operations. The reason is not shown here but by
    // acceptForm, when the user asks for the rule.
    if (!patternReadable(f.rule.kind, f.rule.pattern, why, sizeof why)) {
        std::snprintf(line, sizeof line, "%s",
                      "Aucune opération : le motif ne peut être une règle."_cp);
    } else {
        // The typed name is only looked up, by exact comparison, so a preview leaves the draft's
        // category as it was. A name not found is passed on as -2, which keeps it distinct from
        // the -1 of no match, and matching operations then count as coming from elsewhere.
        int category = -1;
        for (int c = 0; c < categoryCount; ++c)
            if (std::strcmp(categories[c].name, f.category) == 0) category = c;
        const Reach r = reachOf(f, category < 0 ? -2 : category);
        // With 3 operations classed, 2 of them from elsewhere and the selected one not among them,
        // the line reads "La règle classerait 3 opérations (pas celle-ci), 2 d'une autre
        // catégorie." When a rule is being changed the remark in brackets is left out, as the rule
        // was not opened for the selected operation.
        if (r.classed == 0)
            std::snprintf(line, sizeof line, "%s", "La règle ne classerait aucune opération."_cp);
        else
            std::snprintf(line, sizeof line, "%s %d opération%s%s, %d d'une autre catégorie."_cp,
                          "La règle classerait"_cp, r.classed, r.classed > 1 ? "s" : "",
                          r.selected || f.editing >= 0 ? "" : " (pas celle-ci)", r.moved);
    }
    writeColored(textColumn, countRow, pc::lightGreen, pc::blue, "%-*.*s", textWidth, textWidth,
                 line);
    // The message is drawn along with the count, so whoever sets or clears f.message calls
    // drawReach, or drawForm, to make it show.
    writeColored(textColumn, messageRow, pc::yellow, pc::blue, "%-*.*s", textWidth, textWidth,
                 f.message);
}

// ---- The form -----------------------------------------------------------------------------------

void drawValue(const Form& f, int field) {
    const bool on = f.field == field;
    const int fg = on ? pc::white : pc::black, bg = on ? pc::red : pc::cyan;
    const int row = fieldRow[field];
    switch (field) {
    case kindField:
        for (int k = 0; k < 3; ++k) {
            const bool chosen = static_cast<int>(f.rule.kind) == k;
            // Each choice is 14 columns wide (a space, the mark of 3, a space, the word padded to
            // 9), which is the step between them: they start at columns 26, 40 and 54.
            writeColored(valueColumn + 14 * k, row, chosen ? fg : pc::lightGrey,
                         chosen ? bg : pc::blue, " %s %-9s", chosen ? "(o)" : "( )", kindWords[k]);
        }
        break;
    case patternField:
        writeColored(valueColumn, row, fg, bg, "%-*.*s", patternWidth, patternWidth,
                     f.rule.pattern);
        break;
    case categoryField:
        writeColored(valueColumn, row, fg, bg, "%-*.*s", categoryWidth, categoryWidth, f.category);
        break;
    case cleanField:
        writeColored(valueColumn, row, fg, bg, "%-*.*s", cleanWidth, cleanWidth, f.rule.cleanLabel);
        break;
    case renameField:
        // Renaming goes with a new rule only. For a rule being changed the row stays blank, and
        // focus steps over it.
        if (f.editing >= 0) break;
        writeColored(textColumn, row, pc::white, on ? pc::red : pc::blue,
                     "[%c] Renommer cette opération du libellé propre"_cp, f.rename ? 'x' : ' ');
        break;
    default: {
        static constexpr const char* buttons[3] = {"  Créer   "_cp, "  Règles  "_cp, "  Fermer  "};
        const char* text =
            field == createButton && f.editing >= 0 ? "Enregistrer" : buttons[field - createButton];
        // The width is that of "Enregistrer", the longest word at 11 characters, so the buttons
        // keep one size and 5 free columns between them.
        writeColored(buttonColumn[field - createButton], row, fg, bg, "%-11s", text);
        break;
    }
    }
}

// Paints everything from the draft and the account and keeps nothing of its own, so it can be
// called again after a resize, a help page or the category list. It does not place the cursor:
// runForm does so before each key.
void drawForm(const Form& f) {
    drawFrame(f.editing >= 0 ? "═══════════════════  MODIFIER LA REGLE  ═══════════════════"_cp
                             : "═══════════════════  CLASSER L'OPÉRATION  ═══════════════════"_cp);
    const Operation& op = account.operations[view.selected];
    char amount[24];
    moneyCell(displayAmount(op.amount), 12, false, amount);
    char line[128];
    std::snprintf(line, sizeof line, "%02d/%02d/%04d  %-26.26s  %s %s", op.day, op.month, op.year,
                  op.label, amount, showingEuros() ? "euros" : "francs");
    writeColored(textColumn, 7, pc::yellow, pc::blue, "%s", line);
    // A category without a rule that matches is reported as the bank's. The rule's number is its
    // index + 1, so index 0 is shown as "règle 1", the order the list shows.
    const int rule = ruleFor(op.label), category = operationCategory(op);
    if (category < 0) std::snprintf(line, sizeof line, "%s", "Aujourd'hui : à classer"_cp);
    else if (rule >= 0)
        std::snprintf(line, sizeof line, "Aujourd'hui : %.40s (règle %d)"_cp,
                      categoryName(category), rule + 1);
    else
        std::snprintf(line, sizeof line, "Aujourd'hui : %.40s (catégorie de la banque)"_cp,
                      categoryName(category));
    writeColored(textColumn, 8, pc::white, pc::blue, "%s", line);
    static constexpr const char* names[] = {"Règle :"_cp, "Motif :", "Catégorie :"_cp,
                                            "Libellé propre :"_cp};
    for (int k = 0; k < 4; ++k)
        writeColored(textColumn, fieldRow[k], pc::white, pc::blue, "%s", names[k]);
    for (int field = 0; field < fieldCount; ++field)
        drawValue(f, field);
    drawReach(f);
    drawHelpLine("Haut, Bas : champ  Entrée : modifier  Espace : catégories  F1 : aide"_cp);
}

void focus(Form& f, int field) {
    // Steps over the hidden rename field in the direction of travel: down from cleanField (3), 4
    // becomes 5, the first button; up from that button, 4 becomes 3.
    if (f.editing >= 0 && field == renameField) field += field > f.field ? 1 : -1;
    // No wrapping round: a step past either end leaves the focus where it is.
    if (field < 0 || field >= fieldCount) return;
    const int was = f.field;
    f.field = field;
    drawValue(f, was);
    drawValue(f, field);
}

// The form whose field is being edited, and the field's row, for a resize meanwhile: set as
// each editor opens, read only while it is open.
struct FormEdited {
    const Form* form;
    int row;
};
// editField calls the layout function back without arguments, so the form reaches it through this
// shared place. The pointer is to the caller's Form and is good only while that editor runs.
FormEdited& formEdited() {
    static FormEdited edited;
    return edited;
}

int layOutFormAgain() {
    drawRegisterUnder();
    drawForm(*formEdited().form);
    return formEdited().row;
}

// Edits a text field in place; true when confirmed.
bool editText(Form& f, int field) {
    const int row = fieldRow[field];
    // A field that is neither the pattern nor the category is taken for the clean label, so call
    // this for the three text fields only; runForm deals with the kind and the rename box before
    // it gets here.
    char* text = field == patternField    ? f.rule.pattern
                 : field == categoryField ? f.category
                                          : f.rule.cleanLabel;
    const int width = field == patternField    ? patternWidth
                      : field == categoryField ? categoryWidth
                                               : cleanWidth;
    setCursor(valueColumn, row);
    char edited[editorCapacity];
    formEdited() = {&f, row};
    const bool confirmed = editField(valueColumn, row, width, width, pc::yellow, pc::magenta, text,
                                     edited, FieldCharacters::label, nullptr, layOutFormAgain) == 1;
    if (confirmed) {
        // Trailing spaces go from each of the three texts, leading ones from a category only: "
        // Auto " becomes "Auto" as a category, but "  Auto" as a pattern.
        std::size_t n = std::strlen(edited);
        while (n > 0 && edited[n - 1] == ' ')
            edited[--n] = '\0';
        const char* start = edited;
        while (*start == ' ' && field == categoryField)
            ++start; // a category's name without spaces around it
        // Only a confirmed text is copied back, cut to its field's room; for the category, width +
        // 1 is exactly the size of its array.
        std::snprintf(
            text, static_cast<std::size_t>(field == cleanField ? labelCharacters + 1 : width + 1),
            "%s", start);
    }
    // Done after a cancelled edit too: the old refusal is wiped, and the field is drawn again from
    // the draft over what the editor left on the screen.
    f.message[0] = '\0';
    drawValue(f, field);
    drawReach(f);
    return confirmed;
}

// The categories there are, by name, to choose one: Entrée takes it, Echap none.
void chooseCategory(Form& f) {
    // Sorts indexes and leaves the categories in place, because the rules refer to a category by
    // its index. bar and top are positions in this order, not category indexes.
    std::int16_t order[maxCategories];
    const int n = categoryCount;
    if (n == 0) {
        std::snprintf(f.message, sizeof f.message, "%s",
                      "Aucune catégorie encore : tapez-en le nom (Entrée)."_cp);
        drawReach(f);
        return;
    }
    for (int c = 0; c < n; ++c)
        order[c] = static_cast<std::int16_t>(c);
    // The order is that of the CP437 bytes, so capitals come before small letters and a name
    // starting with É comes after those starting with a plain letter.
    std::sort(order, order + n, [](std::int16_t a, std::int16_t b) {
        return std::strcmp(categories[a].name, categories[b].name) < 0;
    });
    int bar = 0, top = 0;
    for (int c = 0; c < n; ++c)
        if (std::strcmp(categories[order[c]].name, f.category) == 0) bar = c;
    // The list covers rows 13 to 20 of the form, buttons included, which is why runForm draws the
    // whole form again once a choice is made or given up.
    constexpr int rows = 8, firstRow = 13, width = categoryWidth + 2;
    for (;;) {
        // Scrolls just enough to keep the bar in sight: with 8 rows, top 0 and the bar moved to
        // 10, top becomes 3 and entries 3 to 10 show.
        if (bar < top) top = bar;
        if (bar >= top + rows) top = bar - rows + 1;
        for (int r = 0; r < rows; ++r) {
            const int k = top + r;
            const bool on = k == bar;
            writeColored(valueColumn - 1, firstRow + r, on ? pc::white : pc::black,
                         on ? pc::red : pc::cyan, " %-*.*s ", width - 2, width - 2,
                         k < n ? categories[order[k]].name : "");
        }
        setCursor(valueColumn, firstRow + bar - top);
        const int key = readKeyOrResize();
        if (key == keyResize) {
            drawRegisterUnder();
            drawForm(f);
        } else if (key == keyUp && bar > 0) --bar;
        else if (key == keyDown && bar + 1 < n) ++bar;
        else if (key == keyPageUp) bar = bar > rows ? bar - rows : 0;
        else if (key == keyPageDown) bar = bar + rows < n ? bar + rows : n - 1;
        else if (key == keyHome) bar = 0;
        else if (key == keyEnd) bar = n - 1;
        else if (key == keyEnter || key == keyEscape) {
            if (key == keyEnter)
                std::snprintf(f.category, sizeof f.category, "%s", categories[order[bar]].name);
            return;
        }
    }
}

// The rule as the form has it, refused with why when it cannot be one.
bool acceptForm(Form& f) {
    char why[96];
    const char* problem = nullptr;
    // The first problem found is the one reported, hence the empty branch, which merely stops the
    // chain with problem set. categoryNamed comes last because its result is stored in the rule: a
    // draft refused for another reason keeps the category index it had.
    if (!patternReadable(f.rule.kind, f.rule.pattern, why, sizeof why)) problem = why;
    else if ((problem = categoryNameProblem(f.category)) != nullptr) {
    } else if (f.editing < 0 && ruleCount >= maxRules)
        problem = "500 règles au plus : supprimez-en une avant d'en créer une autre"_cp;
    else if (f.rename && f.rule.cleanLabel[0] == '\0')
        problem = "Pas de libellé propre pour renommer l'opération"_cp;
    else if ((f.rule.category = categoryNamed(f.category)) < 0)
        problem = "Plus de place pour une catégorie (500 au plus)"_cp;
    if (problem == nullptr) return true;
    // Copied into the form at once, as problem may point to the local why.
    std::snprintf(f.message, sizeof f.message, "%s", problem);
    errorBeep();
    drawReach(f);
    return false;
}

// The selected operation takes the clean label: a label change that undo takes back.
void renameSelected(const char* clean) {
    Operation& op = account.operations[view.selected];
    // The same label is no change: nothing is recorded, so undo does not get a step that does
    // nothing.
    if (std::strcmp(op.label, clean) == 0) return;
    Modification& m = recordChange(ModificationKind::LabelChanged, view.selected);
    // The operation must be saved before its label is touched, or undo would give back the new
    // label.
    m.before = op;
    // Zeroing the whole label removes the tail of a longer old one and supplies the terminator,
    // which the copy below leaves out. The clean label must therefore be shorter than the array.
    std::memset(op.label, 0, sizeof op.label);
    std::memcpy(op.label, clean, std::strlen(clean));
}

// How the form was left: done means that acceptForm passed, with the category index set, and that
// the caller now has to store the rule; the other two leave the rules as they are.
enum class FormEnd { closed, done, rules };

FormEnd runForm(Form& f) {
    drawForm(f);
    for (;;) {
        // The cursor goes inside the mark of the chosen kind: a space and a bracket come first,
        // hence the 2, which gives column 28 for the first kind and 42 for the second.
        if (f.field == kindField)
            setCursor(valueColumn + 2 + 14 * static_cast<int>(f.rule.kind), fieldRow[kindField]);
        else if (f.field >= createButton)
            setCursor(buttonColumn[f.field - createButton] + 1, buttonRow);
        else setCursor(f.field == renameField ? textColumn + 1 : valueColumn, fieldRow[f.field]);
        const int key = readKeyOrResize();
        switch (key) {
        case keyResize:
            drawRegisterUnder();
            drawForm(f);
            break;
        case keyEscape: return FormEnd::closed;
        case keyUp: focus(f, f.field - 1); break;
        case keyDown:
        case keyTab: focus(f, f.field + 1); break;
        case keyLeft:
        case keyRight:
            if (f.field == kindField) {
                // Left adds 2 rather than taking 1 away, so the remainder is never negative: from
                // kind 0 it goes to 2.
                const int k = (static_cast<int>(f.rule.kind) + (key == keyRight ? 1 : 2)) % 3;
                f.rule.kind = static_cast<RuleKind>(k);
                drawValue(f, kindField);
                drawReach(f);
            } else if (f.field >= createButton) {
                // Left and Right stay among the buttons, whereas Up and Down also lead out of them
                // to the fields.
                const int next = f.field + (key == keyRight ? 1 : -1);
                if (next >= createButton && next < fieldCount) focus(f, next);
            }
            break;
        case keySpace:
            if (f.field == kindField) {
                f.rule.kind = static_cast<RuleKind>((static_cast<int>(f.rule.kind) + 1) % 3);
                drawValue(f, kindField);
                drawReach(f);
            } else if (f.field == renameField) {
                f.rename = !f.rename;
                drawValue(f, renameField);
            } else if (f.field == categoryField) {
                chooseCategory(f);
                drawForm(f);
            }
            break;
        case keyF1: {
            static const char* const rows[] = {
                "Haut, Bas, Tab   passe d'un champ à l'autre"_cp,
                "Gauche, Droite   le genre de la règle : contient (chaque mot du"_cp,
                "                 motif commence un mot du libellé), commence par,"_cp,
                "                 motif (* tout texte, ? un caractère)"_cp,
                "Entrée           modifie le champ, ou valide le bouton"_cp,
                "Espace           la liste des catégories (Entrée en prend une)"_cp,
                "Echap            ferme sans rien changer",
                "",
                "Majuscules et accents ne comptent pas ; la première règle qui"_cp,
                "convient l'emporte. Créer place la règle juste avant celle qui"_cp,
                "classait l'opération. Chaque changement de règle se fait ici, à"_cp,
                "la demande (Créer, Enregistrer, O pour supprimer), et s'enregistre"_cp,
                "avec l'annexe par F2. Renommer change le libellé de l'opération :"_cp,
                "Alt+BckSpace le rend.",
            };
            showKeyPage("CLASSER (Alt+C)", rows, sizeof rows / sizeof rows[0]);
            drawRegisterUnder();
            drawForm(f);
            break;
        }
        case keyEnter:
            // The order of these tests matters: with the kind and the rename box dealt with, what
            // remains below createButton is the text fields editText can take. A refused form
            // falls through to the loop and stays open, its message showing.
            if (f.field == kindField) focus(f, patternField);
            else if (f.field == renameField) f.rename = !f.rename, drawValue(f, renameField);
            else if (f.field < createButton) editText(f, f.field);
            else if (f.field == closeButton) return FormEnd::closed;
            else if (f.field == rulesButton) return FormEnd::rules;
            else if (acceptForm(f)) return FormEnd::done;
            break;
        default: break;
        }
    }
}

// ---- The list of rules
// ----------------------------------------------------------------------------

// The operations each rule classes.
void countClassed(int* classedBy) {
    // The array must have maxRules entries. An operation counts for the one rule that wins it, so
    // a rule hidden behind earlier ones shows 0 even if its pattern matches.
    std::fill(classedBy, classedBy + maxRules, 0);
    for (int i = 0; i < account.count; ++i) {
        const int r = ruleFor(account.operations[i].label);
        if (r >= 0) ++classedBy[r];
    }
}

void drawRules(int bar, int top, const char* message, const int* classedBy) {
    char title[80];
    std::snprintf(title, sizeof title, "═══════════════  REGLES : %d SUR %d  ═══════════════"_cp,
                  ruleCount, maxRules);
    drawFrame(title);
    writeColored(textColumn, 6, pc::lightGreen, pc::blue, "%-8s %-21s %-19s %-12s %4s", "Genre",
                 "Motif", "Catégorie"_cp, "Libellé"_cp, "Op.");
    for (int r = 0; r < ruleRows; ++r) {
        const int k = top + r;
        char line[128] = "";
        if (k < ruleCount) {
            const CategoryRule& rule = rules[k];
            // The columns and the spaces between them add up to the 68 of textWidth (8 + 21 + 19 +
            // 12 + 4, and 4 spaces); widen one and another must give way, or the count is cut off.
            std::snprintf(line, sizeof line, "%-8s %-21.21s %-19.19s %-12.12s %4d",
                          kindWords[static_cast<int>(rule.kind)], rule.pattern,
                          categoryName(rule.category), rule.cleanLabel, classedBy[k]);
        } else if (k == 0) {
            std::snprintf(line, sizeof line, "%s",
                          "Aucune règle : Echap, puis Créer en fait une."_cp);
        }
        const bool on = k == bar && k < ruleCount;
        writeColored(textColumn, firstRuleRow - 1 + r, pc::white, on ? pc::red : pc::blue, "%-*.*s",
                     textWidth, textWidth, line);
    }
    writeColored(textColumn, buttonRow, pc::yellow, pc::blue, "%-*.*s", textWidth, textWidth,
                 message);
    drawHelpLine("Entrée : modifier   Suppr : supprimer   Alt+Haut, Alt+Bas : déplacer"_cp);
    writeColored(textColumn, helpRow - 1, pc::lightCyan, pc::blue, "%-*s", textWidth,
                 "La première règle qui convient l'emporte.   Echap : retour"_cp);
    setCursor(textColumn, firstRuleRow - 1 + (bar - top));
}

// Changes the rule at k with the form; true when it was changed.
bool changeRule(int k) {
    // Works on a copy, so leaving the form keeps the rule as it was. The zeroed form has rename
    // off, and its place is not used since editing gives it.
    Form f{};
    f.rule = rules[k];
    std::snprintf(f.category, sizeof f.category, "%s", categoryName(rules[k].category));
    f.editing = k;
    f.field = patternField;
    for (;;) {
        switch (runForm(f)) {
        case FormEnd::closed:
        // The rules button only closes the form here, because the list it would open is the one
        // that called.
        case FormEnd::rules: return false;
        case FormEnd::done: replaceRule(k, f.rule); return true;
        }
    }
}

void runRules() {
    int bar = 0, top = 0;
    char message[96] = "";
    int classedBy[maxRules]; // counted as the list opens and after each change
    countClassed(classedBy);
    for (;;) {
        // Brings the bar back onto the last rule after that one was deleted, and to 0 when no rule
        // is left.
        if (bar >= ruleCount) bar = ruleCount > 0 ? ruleCount - 1 : 0;
        if (bar < top) top = bar;
        if (bar >= top + ruleRows) top = bar - ruleRows + 1;
        drawRules(bar, top, message, classedBy);
        const int key = readKeyOrResize();
        const bool alt = modifiers.alt;
        if (key == keyResize) {
            drawRegisterUnder();
            continue; // the list drawn again over it, its message kept
        }
        // Cleared only once a key has come, so a message stays up until the next key.
        message[0] = '\0';
        if (key == keyEscape) return;
        // With no rule, only Echap and a resize do anything; the cases below can count on bar
        // being the index of a rule.
        if (ruleCount == 0) continue;
        switch (key) {
        case keyUp:
            // The bar follows the rule it moved. When moveRule refuses, Alt keeps the bar from
            // moving on its own.
            if (alt && moveRule(bar, -1))
                --bar, countClassed(classedBy); // which rule wins may change
            else if (!alt && bar > 0) --bar;
            break;
        case keyDown:
            if (alt && moveRule(bar, 1)) ++bar, countClassed(classedBy);
            else if (!alt && bar + 1 < ruleCount) ++bar;
            break;
        case keyPageUp: bar = bar > ruleRows ? bar - ruleRows : 0; break;
        case keyPageDown: bar = bar + ruleRows < ruleCount ? bar + ruleRows : ruleCount - 1; break;
        case keyHome: bar = 0; break;
        case keyEnd: bar = ruleCount - 1; break;
        case keyEnter:
            if (changeRule(bar)) std::snprintf(message, sizeof message, "%s", "Règle modifiée."_cp);
            countClassed(classedBy);
            break;
        case keyDelete: {
            char question[96];
            std::snprintf(question, sizeof question, "Supprimer la règle « %.30s » ? O : oui"_cp,
                          rules[bar].pattern);
            drawRules(bar, top, question, classedBy);
            int answer;
            // A resize is no answer: the list and its question are drawn again. Any key other than
            // o or O leaves the rule in place.
            while ((answer = readKeyOrResize()) == keyResize) {
                drawRegisterUnder();
                drawRules(bar, top, question, classedBy);
            }
            if (answer == 'o' || answer == 'O') {
                removeRule(bar);
                std::snprintf(message, sizeof message, "%s", "Règle supprimée."_cp);
                countClassed(classedBy);
            }
            break;
        }
        default: break;
        }
    }
}

} // namespace

// Needs a selected operation, since view.selected is used as an index without a test.
void classifyOperation() {
    const Operation& op = account.operations[view.selected];
    Form f{};
    f.rule.kind = RuleKind::contains;
    significantWords(op.label, f.rule.pattern, static_cast<std::size_t>(patternWidth) + 1);
    const int category = operationCategory(op);
    if (category >= 0) std::snprintf(f.category, sizeof f.category, "%s", categoryName(category));
    f.editing = -1;
    const int rule = ruleFor(op.label);
    // Right before the rule that wins the operation today, so that the new one is tried first: if
    // index 4 wins, the new rule goes to 4. If none does, the end will do, as no earlier rule
    // matches.
    f.at = rule >= 0 ? rule : ruleCount;
    f.field = patternField;
    drawSelectionAsPlain();
    for (;;) {
        const FormEnd end = runForm(f);
        if (end == FormEnd::closed) break;
        // The draft outlives the visit to the list, so what was typed is still there on return;
        // only its place is worked out again.
        if (end == FormEnd::rules) {
            runRules();
            // The rules may have moved: the new one still goes before the one that classes the
            // operation.
            const int now = ruleFor(op.label);
            f.at = now >= 0 ? now : ruleCount;
            continue;
        }
        // runForm has made sure of the category and of room for one more rule. The operation is
        // renamed only afterwards, and as a register change that undo can take back, apart from
        // the rule.
        insertRule(f.at, f.rule);
        if (f.rename) renameSelected(f.rule.cleanLabel);
        break;
    }
    redrawRegister();
}
