// Set-up of the block-list tests: the GUI side for the log, a scratch
// folder as the current folder, the property and command definitions of
// tests/fixtures/blocks, and project P with an empty edit program in slot 0.
#ifndef BLK_FIXTURE_H
#define BLK_FIXTURE_H

#include "tvx_harness.h"
#include "tvxcore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace blk_test {

// The property and command definitions of a fixture folder, read when made
// (ok tells whether both files were good) and freed when it goes.
class fixture_defs {
public:
    explicit fixture_defs(const char *folder) {
        std::string dir = std::string(TVX_FIXTURES) + "/" + folder + "/";
        ok = init_dt_hash_tab() == 0 && read_prop_def_file((dir + "property.txt").c_str()) == 0;
        init_var_hash_tab();
        init_cmd_hash_tab();
        ok = ok && read_cmd_def_file((dir + "command.txt").c_str(), CMD_KIND_COMMAND) == 0;
    }
    ~fixture_defs() {
        term_def_var_info();
        init_var_hash_tab();
        free_all_command_tab();
        free_all_chapter_tab();
        free_all_property_tab();
        term_dt_hash_tab();
    }
    fixture_defs(const fixture_defs &) = delete;
    fixture_defs &operator=(const fixture_defs &) = delete;
    bool ok = false;
};

class blk_fixture : public tvx_test::gui_test {
protected:
    static constexpr int P = 2;

    void SetUp() override {
        gui_test::SetUp();
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(tmp_.dir().c_str()), 0);
        defs_.reset(new fixture_defs("blocks"));
        ASSERT_TRUE(defs_->ok);
        API_free_project(P);
        ASSERT_NE(API_allocate_prj_blk(P), nullptr);
        API_copy_prj_var(P);
        API_copy_local_var(P, 0);
        ASSERT_EQ(API_allocate_pu_tab(P, 0), 0);
    }
    void TearDown() override {
        API_free_project(P);
        defs_.reset();
        if (old_cwd_[0]) {
            EXPECT_EQ(chdir(old_cwd_), 0);
        }
        gui_test::TearDown();
    }

    // Appends a line of the named command to slot 0, its properties given
    // as the texts an editor would show; numbers also go into the data, and
    // a property edited as a variable is a variable reference.
    void add(const char *cmd, const std::vector<std::string> &texts) {
        int id = API_get_cmd_id_by_name(cmd);
        ASSERT_GE(id, 0) << cmd;
        edit_cmd e;
        ASSERT_EQ(API_get_edit_cmd_info(id, &e), 0);
        ASSERT_LE(texts.size(), (size_t)e.prp_qty) << cmd;
        for (size_t j = 0; j < texts.size(); ++j) {
            edit_prp *ep = &e.prp[j];
            int need = (int)texts[j].size() + 1;
            API_ck_realloc((void **)&ep->text, &ep->text_size, need);
            memcpy(ep->text, texts[j].c_str(), (size_t)need);
            if (API_char_type_check(ep->dtype) != 0 && ep->dtype != DT_STRLIST) {
                int32_t v = s_atoi(texts[j].c_str());
                API_ck_realloc(&ep->data, &ep->data_size, 8);
                memset(ep->data, 0, 8);
                memcpy(ep->data, &v, 4);
            }
            if (ep->cmd_type == M_WIN_VAR || ep->cmd_type == M_WIN_INT_VAR)
                ep->ref_kind = REF_VARIABLE;
        }
        if (id == c_def_var && e.prp[1].data && *(uint8_t *)e.prp[1].data == DT_STRLIST)
            API_setup_strlist(&e);
        EXPECT_GE(API_insert_cmd(P, 0, API_get_cmd_qty(P, 0), &e), 0);
        API_free_edit_cmd(&e);
    }

    // A line as "NAME kind:value, ..." (elements of a value area joined by
    // ';', string list elements by '|').
    std::string line(int i) const {
        const pu_cmd *c = prj_tab[P]->cmd_tab[0] ? prj_tab[P]->cmd_tab[0][i] : nullptr;
        if (!c) return "<none>";
        char name[256];
        API_get_cmd_name(c->cmd_id, name);
        std::string s = name;
        for (int k = 0; k < c->argc; ++k) {
            const pu_cmd_arg *a = c->args[k];
            s += k ? ", " : " ";
            if (!a) {
                s += "<absent>";
                continue;
            }
            s += std::to_string(a->ref_kind) + ":";
            bool text = a->ref_kind != REF_LITERAL || API_char_type_check(a->dtype) == 0 ||
                        (p_vdata >= 0 && a->prop_id == p_vdata);
            if (!a->value) {
                s += "<null>";
            } else if (text) {
                s += (const char *)a->value;
            } else if (a->dtype == DT_STRLIST) {
                const strlist_elem *el = (const strlist_elem *)a->value;
                for (int n = 0; n < a->count; ++n)
                    s += std::string(n ? "|" : "") + (el[n].text ? el[n].text : "<null>");
            } else {
                for (int n = 0; n < a->count; ++n) {
                    char buf[DT_TEXT_OUT];
                    data_to_string(a->dtype, buf,
                                   (const char *)a->value + (size_t)n * get_dt_length(a->dtype));
                    s += std::string(n ? ";" : "") + buf;
                }
            }
        }
        return s;
    }
    // Every line of slot 0.
    std::vector<std::string> program() const {
        std::vector<std::string> out;
        for (int i = 0; i < API_get_cmd_qty(P, 0); ++i) out.push_back(line(i));
        return out;
    }

    tvx_test::scratch_dir tmp_{"tvx-blocks"};
    std::unique_ptr<fixture_defs> defs_;
    char old_cwd_[4096] = "";
};

}  // namespace blk_test

#endif
