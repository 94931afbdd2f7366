/*
 * Saves a profile from its editors. StoreEditorValues walks the profile, asks the lookup for each
 * parameter's row by group and name, and writes back only what the user can change; Save then puts
 * the file on disk. In the expected file the pick list Codec gains Index=1, the place of "b" among
 * its captions A,B with letter case ignored. The free value Rate gets the row's text as both
 * Caption and Value. Read-only Locked keeps its values despite its row, and Gone, which has no
 * row, stays as it was.
 */
#include <gtest/gtest.h>

#include <map>

#include "prefs/newinifile.h"
#include "profiles/profile_format.h"
#include "support/test_support.h"

TEST(StoreEditorValues, WritesOnlyWhatTheUserCanChange) {
    TempDir tmp;
    const std::string path = tmp.file("p.apf");
    WriteTextFile(path,
                  "[Main]\r\nPara=4\r\n0=Codec\r\n1=Locked\r\n2=Rate\r\n3=Gone\r\n"
                  "[Codec]\r\nSort=1\r\nCaption=A,B,\r\nValue=a,b,\r\n"
                  "[Locked]\r\nSort=2\r\nReadOnly=1\r\nList=0\r\nCaption=x\r\nValue=y\r\n"
                  "[Rate]\r\nList=0\r\nCaption=1\r\nValue=1\r\n"
                  "[Gone]\r\nSort=1\r\nCaption=P,Q,\r\nValue=p,q,\r\n");
    // Rows as the dialog's editors hold them; "Gone" has no row.
    const std::map<std::pair<ParamGroup, std::string>, EditorRow> rows = {
        {{ParamGroup::Video, "Codec"}, {"b", {"A", "B"}}},
        {{ParamGroup::Audio, "Locked"}, {"changed", {}}},
        // "Rate" has no Sort: the read-only "Locked" before it chooses no
        // group, so it stays with Codec's Video group.
        {{ParamGroup::Video, "Rate"}, {"2 000", {}}},
    };
    TNewInifile ini(path);
    StoreEditorValues(ini, [&](ParamGroup g, const std::string& n) -> std::optional<EditorRow> {
        const auto it = rows.find({g, n});
        if (it == rows.end())
            return std::nullopt;
        return it->second;
    });
    ini.Save();
    EXPECT_EQ(ReadTextFile(path),
              "[Main]\r\nPara=4\r\n0=Codec\r\n1=Locked\r\n2=Rate\r\n3=Gone\r\n"
              "[Codec]\r\nIndex=1\r\nSort=1\r\nCaption=A,B,\r\nValue=a,b,\r\n"
              "[Locked]\r\nSort=2\r\nReadOnly=1\r\nList=0\r\nCaption=x\r\nValue=y\r\n"
              "[Rate]\r\nList=0\r\nCaption=2 000\r\nValue=2 000\r\n"
              "[Gone]\r\nSort=1\r\nCaption=P,Q,\r\nValue=p,q,\r\n");
}
