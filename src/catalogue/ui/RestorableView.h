#pragma once

#include <QVariantMap>

// A window that the main window can reopen where the user left it: after the data update has closed every
// child, a new window of the same class is given the state the old one reported. The state holds only
// plain values (ids, row numbers, flags); a value that no longer fits the data is ignored on restore.
class RestorableView {
public:
    virtual ~RestorableView() = default;

    virtual QVariantMap viewState() const = 0;
    // Called once the new window is an MDI child, shown, with its data loaded.
    virtual void restoreViewState(const QVariantMap& state) = 0;
};
