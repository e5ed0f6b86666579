#pragma once
#include <string>

#include <QDialog>

class QLineEdit;

// "Change Instance Name": the name of the selected instance, at most 32
// characters.
class CDlgEditName : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 32;

    explicit CDlgEditName(const std::string& name, QWidget* parent = nullptr);

    std::string getName() const;
    QLineEdit* nameEdit() const { return edit; }

private:
    QLineEdit* edit;
};
