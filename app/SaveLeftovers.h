#pragma once

class QString;

// Whether `name` is a temporary file that a save of `target` leaves beside it
// when the process ends mid-save: QSaveFile names it `target`, a dot and six
// random ASCII letters. Six letters that read as a word (all lower-case after
// the first, or all upper-case) are not taken for one.
bool isSaveLeftover(const QString& name, const QString& target);

// Removes, in the config folder `folder`, the temporary files that saves of
// the settings file, its backup and the report-detail file left behind, and
// logs each one removed (Info) or that could not be removed (Warning). Other
// files stay.
void removeSaveLeftovers(const QString& folder);
