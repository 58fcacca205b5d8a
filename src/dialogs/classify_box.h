// Alt+C: classing the selected operation by a rule. The box proposes the label's significant
// words as the pattern (editable, of kind contient, commence or motif) and the operation's
// category (typed with its accents, or chosen among those there are), shows how many operations
// the rule would class, and creates it just before the rule that classed the operation until
// then (so that it wins for it), or last; with a clean label it may also rename the operation,
// as an ordinary label change that undo takes back. Its "Règles" button lists every rule, to
// change, remove or move one. Every rule change is confirmed in the box (Créer, Enregistrer,
// O to remove); the rules are saved with the companion by F2.
#pragma once

void classifyOperation();
