#pragma once
// What the dark side panel under the category buttons offers for a long result list:
// a filter box, the order of the list, how many results show, and the recent
// searches. It fills the window's empty client panel; the list it acts on belongs to
// the main window, which listens to its signals.
#include "search/ResultOrder.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

class TResultToolsPanel : public QWidget {
    Q_OBJECT

public:
    // Fills `parent` (253 x 311 in the window).
    explicit TResultToolsPanel(QWidget* parent);

    QLineEdit* FilterEdit() const { return FFilterEdit; }
    QComboBox* SortBox() const { return FSortBox; }
    QLabel* CountLabel() const { return FCountLabel; }
    QListWidget* RecentList() const { return FRecentList; }

    QString FilterText() const;
    TResultOrder Order() const;
    // "显示 N / 共 M": tiles shown out of the tiles in the list.
    void SetCount(int shown, int total);
    // Newest first, as the history keeps them.
    void SetRecentSearches(const std::vector<std::u16string>& keywords);
    // Focuses the filter box with its text selected, so typing replaces it.
    void FocusFilter();

signals:
    void FilterChanged(const QString& text);
    void OrderChanged(TResultOrder order);
    // A click on a recent search (or Enter on the one marked).
    void RecentSearchChosen(const QString& keyword);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyLooks();

    QLineEdit* FFilterEdit = nullptr;
    QComboBox* FSortBox = nullptr;
    QLabel* FCountLabel = nullptr;
    QLabel* FRecentTitle = nullptr;
    QListWidget* FRecentList = nullptr;
    QLabel* FRecentEmpty = nullptr;
};
