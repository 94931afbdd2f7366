#include <QComboBox>
#include <algorithm>

#include "platform/file_system.h"
#include "platform/path_delim.h"
#include "profiles/profile_editors.h"
#include "widgets/value_list_editor.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

TValueListEditor* EditorOf(const ParameterEditors& editors, ParamGroup group) {
    return group == ParamGroup::None ? nullptr : editors[static_cast<size_t>(group) - 1];
}

}  // namespace

std::string ChosenProfilePath(const std::string& appDir, const QComboBox* list) {
    const int index = list->currentIndex();
    if (index < 0)
        return {};
    const std::string path = ProfilePath(appDir, list->currentText().toStdString());
    if (FileExists(path))
        return path;
    const std::string listed = list->itemData(index).toString().toStdString();
    if (!listed.empty()) {
        const std::string asListed = appDir + "Profiles" + kPathDelim + listed;
        if (FileExists(asListed))
            return asListed;
    }
    return path;
}

void FillParameterEditors(const ParameterEditors& editors,
                          const std::vector<ProfileParameter>& params) {
    // Each editor's current row stays at its position: the row that comes to
    // stand there is current while its value is set.
    std::array<int, 3> keptRow{};
    for (size_t e = 0; e < editors.size(); ++e) {
        keptRow[e] = editors[e]->CurrentRow();
        for (int row = editors[e]->RowCount() - 1; row >= 0; --row)
            editors[e]->DeleteRow(row);
    }
    for (const ProfileParameter& p : params) {
        TValueListEditor* vle = EditorOf(editors, p.group);
        if (!vle)
            continue;  // no group yet: the parameter has no editor
        const QString name = Q(p.name);
        const int row = vle->InsertRow(name, QString(), true);
        TItemProp* props = vle->ItemProps(row);
        props->ReadOnly = p.readOnly;
        if (p.isList) {
            props->EditStyle = TEditStyle::esPickList;
            for (const std::string& caption : SplitCommaList(p.caption))
                props->PickList.push_back(Q(caption));
            props->ReadOnly = true;  // a pick list is chosen from, never typed
        }
        if (row == keptRow[static_cast<size_t>(p.group) - 1])
            vle->SetCurrentRow(row);
        vle->SetValues(name, Q(InitialShownValue(p)));
    }
    for (TValueListEditor* vle : editors)
        vle->setFixedHeight(std::max(1, vle->RowCount()) * TValueListEditor::kRowPitch);
}

ShownValueLookup ShownValues(const ParameterEditors& editors) {
    return [editors](ParamGroup group, const std::string& name) -> std::optional<std::string> {
        const TValueListEditor* vle = EditorOf(editors, group);
        const int row = vle ? vle->FindRow(Q(name)) : -1;
        if (row < 0)
            return std::nullopt;
        return vle->Value(row).toStdString();
    };
}

EditorRowLookup EditorRows(const ParameterEditors& editors) {
    return [editors](ParamGroup group, const std::string& name) -> std::optional<EditorRow> {
        TValueListEditor* vle = EditorOf(editors, group);
        const int row = vle ? vle->FindRow(Q(name)) : -1;
        if (row < 0)
            return std::nullopt;
        EditorRow r;
        r.shown = vle->Value(row).toStdString();
        if (const TItemProp* props = vle->ItemProps(row))
            for (const QString& c : props->PickList)
                r.pickList.push_back(c.toStdString());
        return r;
    };
}

void RefreshEditors(std::initializer_list<TValueListEditor*> editors) {
    for (TValueListEditor* vle : editors)
        vle->Refresh();
}
