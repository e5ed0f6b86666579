#pragma once
#include <string>

#include "editor/CheckedDlg.h"

class QLineEdit;

// "Change Instance Name": the name of the selected instance; OK takes at
// most 32 characters, or a longer stored name left untouched.
class CDlgEditName : public CCheckedDlg {
    Q_OBJECT
public:
    static constexpr int kMaxName = 32;

    explicit CDlgEditName(const std::string& name, QWidget* parent = nullptr);

    std::string getName() const;
    QLineEdit* nameEdit() const { return edit; }

public slots:
    void accept() override;

private:
    QLineEdit* edit;
};
