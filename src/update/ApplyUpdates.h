#pragma once

#include "PassLock.h"
#include "UpdateFiles.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"

#include <QString>

#include <vector>

// Where the apply pass reports: the text of the apply stage, the percent of the current file
// and of the whole pass, and the error boxes of its steps. Called on the thread
// that runs the pass; an implementation that drives widgets forwards the calls to their thread.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    virtual void setStageText(const QString& text, bool bold) = 0;
    // Called when the percent changes.
    virtual void setFilePercent(int percent) = 0;
    virtual void setPassPercent(int percent) = 0;
    // An error box with the error icon; the pass goes on when it returns.
    virtual void showError(const QString& text, const QString& caption) = 0;
};

// What the pass needs of the customer's parameters and of the update window.
struct UpdateSettings {
    QString homeFolder;
    QString folder;              // the files' folder when not empty; otherwise updateFolder(homeFolder)
    QString customerCode;        // POK_ART
    QString customerCodeVersion; // POK_V
    QString branchCode;          // BRANCH
    // Remains fill OST_DEP and the rows of branch files.
    bool detailedRemains = true;

    QString customerFileStem() const { return customerFileStemOf(customerCode, customerCodeVersion); }
    QString updateFolder() const;
    // The seven files of these parameters, in key order.
    std::vector<UpdateFile> files() const;
};

// POK_ART, POK_V and BRANCH from the first row of PARAMETR; detailedRemains is false when POK_ART is
// empty. Throws db::Error.
UpdateSettings readUpdateSettings(db::Connection& conn, const QString& homeFolder);

// What the pass did with one file.
struct UpdateFileOutcome {
    UpdateFile file;
    bool present = false;     // the local file exists
    bool applied = false;     // its step ran (the stamp was new, or goods were reloaded)
    int lines = 0;            // every line of the file
    int used = 0;             // lines of the step's layout whose work ran
    int skipped = 0;          // lines of any other layout, skipped without a message
    int failedStatements = 0; // per-line statements that failed and were skipped
    QString error;            // the error that ended the step early; empty when it ran to its end
};

struct UpdateReport {
    std::vector<UpdateFileOutcome> files; // in apply order
    bool goodsReloaded = false;
};

// The pass could not go on: a file that exists could not be read, or the database failed outside a
// step's own error handling.
class UpdateError : public AppError {
public:
    explicit UpdateError(const QString& message) : AppError(message) {}
};

// Applies the update files of the settings' folder to the catalogue in the fixed order, each step in one
// transaction of conn, recording each applied file in UPDFILES. conn is used only by the calling thread
// while the pass runs. A step that ends on an error shows it through progress and the pass goes on;
// anything else that stops the pass throws UpdateError, as does a second pass on the same database while one
// runs.
UpdateReport applyUpdates(db::Connection& conn, const UpdateSettings& settings, UpdateProgress& progress);
