// Shared set-up of the program, project and set-up tests: the definition
// files of tests/fixtures/prog read by API_SetupPropCmd, a scratch folder
// as the current folder and one project block.
#ifndef PROG_FIXTURE_H
#define PROG_FIXTURE_H

#include "def_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace prog_test {

inline std::string prog_fixture(const char *name)
{
    return std::string(TVX_FIXTURES) + "/prog/" + name;
}

// API_SetupPropCmd over the fixture definitions.
inline int setup_fixture_defs(const char *property = "property.txt")
{
    return API_SetupPropCmd(prog_fixture("constant.txt").c_str(), prog_fixture(property).c_str(),
                            prog_fixture("variable.txt").c_str(),
                            prog_fixture("msgvar.txt").c_str(),
                            prog_fixture("command.txt").c_str(),
                            prog_fixture("pulib.prl").c_str());
}

class prog_test : public def_test::def_test {
protected:
    static constexpr int P = 2;

    void SetUp() override
    {
        def_test::SetUp();
        ASSERT_EQ(setup_fixture_defs(), 0);
        API_allocate_prj_blk(P);
        g().log.reset();
    }

    void TearDown() override
    {
        API_FreeAllInfo();
        def_test::TearDown();
    }

    int cmd(const char *name) { return API_get_cmd_id_by_name(name); }

    // An edited command of the named command with the property texts given;
    // a text written "$name" is the variable name, with reference kind 4.
    struct edit {
        edit_cmd e{};
        ~edit() { API_free_edit_cmd(&e); }
    };
    void make_edit(edit &ed, const char *name, const std::vector<const char *> &texts)
    {
        ASSERT_EQ(API_get_edit_cmd_info(cmd(name), &ed.e), 0) << name;
        int i = 0;
        for (const char *t : texts) {
            edit_prp *ep = &ed.e.prp[i++];
            if (t[0] == '$') {
                ep->ref_kind = REF_VARIABLE;
                t++;
            }
            int cap = ep->text_size;
            int need = (int)strlen(t) + 1;
            API_ck_realloc((void **)&ep->text, &cap, need);
            ep->text_size = cap;
            memcpy(ep->text, t, (size_t)need);
        }
    }
    // Inserts a command at line; the line it took.
    int insert(int fid, int line, const char *name, std::initializer_list<const char *> texts)
    {
        edit ed;
        make_edit(ed, name, texts);
        return API_insert_cmd(P, fid, line, &ed.e);
    }

    // Text of argument i of a line ("" for a value area).
    std::string arg(int fid, int line, int i)
    {
        const pu_cmd *c = prj_tab[P]->cmd_tab[fid][line];
        if (!c || i >= c->argc || !c->args[i] || !c->args[i]->value)
            return "";
        return (const char *)c->args[i]->value;
    }
    // Name of the command of a line.
    std::string name_at(int fid, int line)
    {
        char out[64] = {};
        API_get_cmd_name(API_get_pu_cmd_id(P, fid, line), out);
        return out;
    }
};

}  // namespace prog_test

#endif
