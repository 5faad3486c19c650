/*
 * Field-level helpers for forms. ValorCampo falls back from a field's value to its old value.
 * ValidaCampoLookup checks a code field against a table through Tdm::AbreSQLDados and copies the
 * columns it finds into other fields of the same dataset. The lookup clears the receiving fields
 * when the code is empty or not found, and it reports what the screen should do through
 * ResultadoLookup instead of acting on controls itself.
 */
#include "data/u_funcoes_dados.hpp"

#include "data/u_mensagens.hpp"

namespace ondaria {

namespace {

std::vector<std::string> lista(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    // Using i <= s.size() visits a trailing empty item; items that are empty or only blanks are
    // dropped, so "A, ,B" gives A and B.
    while (i <= s.size()) {
        size_t j = s.find(',', i);
        if (j == std::string::npos) j = s.size();
        std::string item = s.substr(i, j - i);
        size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
        if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
        i = j + 1;
    }
    return out;
}

}  // namespace

std::string ValorCampo(const Field& campo) {
    Value v = campo.value();
    if (!v.is_null()) return v.as_string();
    Value o = campo.old_value();
    if (!o.is_null()) return o.as_string();
    return {};
}

ResultadoLookup ValidaCampoLookup(Tdm& dm, const std::string& tabela, const std::string& campoPK,
                                  const std::string& campoLookup, const std::string& campoRecebe,
                                  const std::string& msgErro, const std::string& tipoPK, Field& campo,
                                  const std::string& grid, const std::string& origem) {
    TUniClientDataSet& ds = campo.dataset();
    const auto chaves = lista(campoPK);
    const auto recebe = lista(campoRecebe);
    ResultadoLookup r;
    if (origem.find('.') != std::string::npos) r.origem_grid = origem;
    Value valor = campo.value();
    if (valor.is_null() || valor.as_string().empty()) {
        for (auto& n : recebe)
            if (Field* f = ds.find_field(n)) f->clear();
        return r;
    }
    // Table and column names are the caller's fixed texts; the values travel as parameters.
    std::string sql = "SELECT " + campoLookup + " FROM " + tabela + " WHERE ";
    Params p;
    for (size_t i = 0; i < chaves.size(); ++i) {
        if (i) sql += " AND ";
        std::string nome = "K" + std::to_string(i);
        sql += chaves[i] + " = :" + nome;
        // With a single key, the changed field's own value is used; with several keys, each is
        // read from the dataset by name, so the other key fields must already hold their values.
        Value v = chaves.size() == 1 ? valor : ds.field_by_name(chaves[i]).value();
        // With several keys, tipoPK holds one letter per key column, and a column beyond its
        // length is bound as text: tipoPK "IS" binds K0 as an integer and K1 as text.
        bool inteiro = chaves.size() == 1 ? tipoPK == "I" : (i < tipoPK.size() && tipoPK[i] == 'I');
        if (v.is_null())
            p.set(nome, Value{});
        else
            p.set(nome, inteiro ? Value(v.as_int()) : Value(v.as_string()));
    }
    DataPacket pk = dm.AbreSQLDados(sql, p);
    if (pk.linhas.empty()) {
        for (auto& n : recebe)
            if (Field* f = ds.find_field(n)) f->clear();
        campo.clear();
        Mensagem(msgErro, mtAlerta);
        r.achou = false;
        r.foco = grid != "S";
        return r;
    }
    const auto& linha = pk.linhas.front().atual;
    // Several receiving fields take the result columns by position, so campoLookup must list the
    // columns in the same order; a single receiving field takes the column whose name equals
    // campoLookup exactly.
    if (recebe.size() > 1) {
        for (size_t i = 0; i < recebe.size() && i < linha.size(); ++i)
            if (Field* f = ds.find_field(recebe[i])) f->set_value(linha[i]);
    } else if (!recebe.empty()) {
        for (size_t i = 0; i < pk.campos.size(); ++i)
            if (pk.campos[i].name == campoLookup)
                if (Field* f = ds.find_field(recebe.front())) f->set_value(linha[i]);
    }
    return r;
}

}  // namespace ondaria
