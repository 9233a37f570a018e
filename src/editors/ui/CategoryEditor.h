#pragma once

#include "catalogue/CategoryTree.h"

#include <QTreeWidget>
#include <QWidget>
#include <vector>

class Catalogue;
class QAction;
class QLabel;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QToolBar;
class ShellServices;

// The category tree as a drop target for descriptions dragged from the editor's list.
class CategoryDropTree : public QTreeWidget {
    Q_OBJECT
public:
    // The format of a drag of descriptions (the rows travel as the list's own state).
    static const QString kMimeType;

    using QTreeWidget::QTreeWidget;

Q_SIGNALS:
    void descriptionsDropped(QTreeWidgetItem* target);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The editor of categories ("TfrmEditCat"): the category tree, the descriptions filed directly under the
// chosen category (filtered and sorted), descriptions moved by dragging them onto another category, and
// categories added, renamed and deleted. Every write runs in its own transaction; the catalogue's trees are
// rebuilt when the editor closes after a change. An MDI child, one at a time; user-interface thread only.
class CategoryEditor : public QWidget {
    Q_OBJECT
public:
    explicit CategoryEditor(ShellServices& shell, QWidget* parent = nullptr);
    ~CategoryEditor() override;

    QTreeWidget* tree() const { return m_tree; }
    QTableView* descriptionList() const { return m_list; }
    QString statusText(int panel) const;
    QString filterTemplate() const { return m_template; }
    QString sortOrder() const { return m_sortOrder; }
    // The descriptions shown, in order.
    QStringList descriptions() const;
    int selectedCategory() const;

    // Lists the descriptions of the selected category (nothing when none is selected).
    void listDescriptions();
    // Files the list's current row and every selected row under the category of target, then lists the
    // selected category again.
    void dropOnto(QTreeWidgetItem* target);
    void askFilter();
    void setSortOrder(const QString& order);
    // Ask for a name and add a category beside the selected one (at the top level when none is), or under
    // it.
    void newCategory(bool asChild);
    void renameSelected();
    // Deletes the selected category when nothing hangs on it; otherwise says what is still there.
    void deleteSelected();

    static constexpr int kIdRole = Qt::UserRole;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    // The parts buildLayout puts together.
    void buildTree();
    void buildList();
    void buildToolBar();
    QStatusBar* buildStatusBar();
    void fillTree(const TreeNodes& nodes, QTreeWidgetItem* parent);
    void changed();
    std::vector<int> rowsToMove() const;
    bool askName(const QString& title, QString& name);
    void updateCommands();

    ShellServices& m_shell;
    Catalogue& m_catalogue;
    CategoryDropTree* m_tree = nullptr;
    QTableView* m_list = nullptr;
    QStandardItemModel* m_rows = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_filter = nullptr;
    QAction* m_ascending = nullptr;
    QAction* m_descending = nullptr;
    QAction* m_newSibling = nullptr;
    QAction* m_newChild = nullptr;
    QAction* m_rename = nullptr;
    QAction* m_delete = nullptr;
    QLabel* m_panels[2] = {};
    QString m_sortOrder = QStringLiteral("asc");
    QString m_template;
    bool m_resetTemplate = true;
    bool m_changed = false;
    bool m_placed = false;
    QPoint m_pressPos;
};
