/*
 * Collects and formats the data of a laboratory report. It reads a request's results and header,
 * then fills each result's reference-values and previous-results columns. It also decodes the
 * citizen's report key and checks the typed patient data against the request. The reference-value
 * rules work in a set order: ValoresEmVigor keeps the versions in force on the request date;
 * ValorNormalAplica filters them by sex and age, which CalculaIdadeLaudo derives from the birth
 * and request dates; TextoValoresNormais joins the lines that remain. CarregaAssinaturas fetches
 * the professional's signature images separately from the attachments store.
 */
#include "services/u_laudo_regras.hpp"

#include <cmath>
#include <iostream>

#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_classes.hpp"
#include "data/u_dm.hpp"
#include "data/u_funcoes.hpp"

namespace ondaria {

namespace {

/// Column of a packet by name (npos when absent).
size_t coluna(const DataPacket& pk, std::string_view nome) {
    // Names are compared without regard to case. The npos result makes every later `i < size`
    // check fail, so an absent column reads as null.
    for (size_t i = 0; i < pk.campos.size(); ++i)
        if (iguais_sem_caixa(pk.campos[i].name, nome)) return i;
    return static_cast<size_t>(-1);
}

Value valor(const DataPacket& pk, const Row& r, std::string_view nome) {
    const size_t i = coluna(pk, nome);
    return i < r.atual.size() ? r.atual[i] : Value{};
}

std::string texto(const Value& v) {
    return v.is_null() ? std::string() : v.as_string();
}

/// At most n characters of a UTF-8 text (a column of that size keeps no more).
std::string corta(std::string s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only UTF-8 lead bytes are counted; continuation bytes (10xxxxxx) are skipped. With n=2,
        // "ação" is cut at the lead byte of "ã" and gives "aç", so a character is never split.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (++chars > n) {
            s.resize(i);
            break;
        }
    }
    return s;
}

std::optional<int64_t> unidade_da_primeira_linha(const DataPacket& pk) {
    if (pk.linhas.empty()) return std::nullopt;
    const Value v = valor(pk, pk.linhas.front(), "CD_UNIDADE");
    if (v.is_null()) return std::nullopt;
    return v.as_int();
}

/// The results query: the installation's text with the exam's observation added to the columns
/// (the report prints it under the exam) and restricted exams left out, before its ordering.
std::string sql_resultados(bool somente_liberados) {
    std::string sql = TEx_req_exames::Get_SQL(somente_liberados ? 8 : 5);
    const std::string inicio = "SELECT EX.*,";
    // E.OBSER is added only when the query starts with exactly "SELECT EX.*,". Any other text
    // keeps its columns.
    if (sql.rfind(inicio, 0) == 0) sql.insert(inicio.size(), " E.OBSER,");
    const size_t ordem = sql.find(" ORDER BY ");
    // The filter goes just before " ORDER BY", or at the end when there is no ordering, so that
    // the ordering clause stays last.
    sql.insert(ordem == std::string::npos ? sql.size() : ordem, " AND (COALESCE(E.FLAG_RESTRITO,'N')='N')");
    return sql;
}

// Earlier results of the same exam for the same patient in the same laboratory: released items
// only, never a newborn's request filed under the mother's register.
constexpr const char* kAnteriores =
    "SELECT FIRST 3 R.CD_UNIDADE, R.NR_REQUI, R.DT_REQUER, RES.CD_EXAME, RES.DE_RESULTADO, "
    "RES.FLAG_DESTACAR FROM EX_REQUISICAO R LEFT JOIN EX_REQ_ITENS RI ON (RI.CD_UNIDADE = "
    "R.CD_UNIDADE) AND (RI.NR_REQUI = R.NR_REQUI) LEFT JOIN EX_REQ_EXAMES RE ON (RE.CD_UNIDADE = "
    "RI.CD_UNIDADE) AND (RE.NR_REQUI = RI.NR_REQUI) AND (RE.CD_ITEM = RI.CD_ITEM) LEFT JOIN "
    "EX_REQ_RESUL RES ON (RES.CD_UNIDADE = RE.CD_UNIDADE) AND (RES.NR_REQUI = RE.NR_REQUI) AND "
    "(RES.CD_ITEM = RE.CD_ITEM) AND (RES.CD_EXAME = RE.CD_EXAME) WHERE (R.CD_UNIDADE = :UNIDADE) "
    "AND (R.NR_REQUI <> :REQUISICAO) AND (R.NMATRICULA = :PACIENTE) AND (RES.CD_EXAME = :EXAME) "
    "AND (R.DT_REQUER < :DATA) AND (RI.FLG_LIBERADO = 'S') AND (COALESCE(R.FLG_RN,'N') <> 'S') "
    "ORDER BY R.DT_REQUER DESC";

constexpr const char* kConfereCidadao =
    "SELECT R.CD_UNIDADE, R.NR_REQUI FROM EX_REQUISICAO R WHERE R.NR_REQUI = :NR_REQUI "
    "AND R.NMATRICULA = :NMATRICULA";

}  // namespace

std::optional<std::string> LeChaveLaudo(TEvCriptografa& crip, std::string_view digitada) {
    // Only the key as printed (either case): one request, one key, one count in the guessing limit.
    std::optional<std::string> nr = LeChaveWebRequisicao(crip, apara(digitada));
    if (!nr) return std::nullopt;
    // A key that deciphers to anything other than digits is rejected, so only a request number
    // passes.
    for (char c : *nr)
        if (c < '0' || c > '9') return std::nullopt;
    return nr;
}

DadoPaciente LeDadoPaciente(std::string_view texto_) {
    DadoPaciente d;
    const std::string t = apara(texto_);
    if (t.empty()) return d;
    const std::string digitos = SoNumeros(t);
    // Eight digits and nothing else are a date typed without its slashes.
    const std::string como_data = digitos.size() == 8 && digitos == t
                                      ? digitos.substr(0, 2) + "/" + digitos.substr(2, 2) + "/" + digitos.substr(4)
                                      : t;
    if (EhData(como_data)) {
        if (auto dt = parse_datetime(como_data); dt && dt->data.valid()) {
            d.tipo = DadoPaciente::Nascimento;
            d.nascimento = dt->data;
        }
        // Text shaped like a date never falls back to a card number. An invalid date leaves the
        // type Nenhum.
        return d;
    }
    // Digits are taken from the whole text, so a card typed with spaces still counts if 15 digits
    // remain and pass the check.
    if (digitos.size() == 15 && ValidaCNS(digitos, false)) {
        d.tipo = DadoPaciente::Cartao;
        d.cartao = digitos;
    }
    return d;
}

std::optional<int64_t> ConfereRequisicao(Tdm& dm, const std::string& nr, const DadoPaciente& dado) {
    if (dado.tipo == DadoPaciente::Nenhum) return std::nullopt;
    Params p;
    p.set("NR_REQUI", nr);
    if (dado.tipo == DadoPaciente::Nascimento)
        p.set("VALOR", dado.nascimento);
    else
        p.set("VALOR", dado.cartao);
    // The request is confirmed only when the query returns a row. Its unit is the first row's
    // CD_UNIDADE, and a null unit counts as not found.
    return unidade_da_primeira_linha(
        dm.AbreSQLDados(TEx_requisicao::Get_SQL(dado.tipo == DadoPaciente::Nascimento ? 22 : 23), p));
}

std::optional<int64_t> ConfereRequisicaoDoCidadao(Tdm& dm, const std::string& nr, const std::string& matricula) {
    const std::string m = apara(matricula);
    // At most 18 digits always fit in int64_t, so the conversion below cannot overflow. Signs and
    // other characters are rejected earlier by the digits-only check.
    if (m.empty() || SoNumeros(m) != m || m.size() > 18) return std::nullopt;
    Params p;
    p.set("NR_REQUI", nr);
    p.set("NMATRICULA", static_cast<int64_t>(std::stoll(m)));
    return unidade_da_primeira_linha(dm.AbreSQLDados(kConfereCidadao, p));
}

IdadeLaudo CalculaIdadeLaudo(const Value& nascimento, const Value& requisicao) {
    IdadeLaudo i;
    if (nascimento.is_null() || requisicao.is_null()) return i;
    const int64_t dias = requisicao.as_date().to_days() - nascimento.as_date().to_days();
    i.dias = dias;
    // 30.4375 is 365.25/12, the average month. For 400 days this gives 13 months and 1 year, both
    // truncated.
    i.meses = static_cast<int64_t>(std::trunc(static_cast<double>(dias) / 30.4375));
    i.anos = static_cast<int64_t>(std::trunc(static_cast<double>(dias) / 365.25));
    return i;
}

IdadeDescrita DescreveIdade(const Value& nascimento, const Value& requisicao) {
    IdadeDescrita d;
    if (nascimento.is_null() || requisicao.is_null()) return d;
    const IdadeLaudo i = CalculaIdadeLaudo(nascimento, requisicao);
    // The largest whole unit is chosen. For 400 days that is 1 year ("1 anos"), for 45 days 1
    // month, and for 20 days "20 dias".
    if (i.anos >= 1) {
        d.numero = i.anos, d.tipo = "A", d.descricao = std::to_string(i.anos) + " anos";
    } else if (i.meses >= 1) {
        d.numero = i.meses, d.tipo = "M", d.descricao = std::to_string(i.meses) + " meses";
    } else {
        d.numero = i.dias, d.tipo = "D", d.descricao = std::to_string(i.dias) + " dias";
    }
    return d;
}

bool ValorNormalAplica(const ValorNormal& v, const std::string& sexo, const IdadeLaudo& idade) {
    const std::string sexo_linha = texto(v.sexo);
    const bool ambos = apara(sexo_linha).empty() || apara(sexo_linha) == "A";
    // A row for one sex is compared exactly, with no trimming, against the patient's sex. A blank
    // or "A" row applies to both.
    if (!ambos && sexo_linha != sexo) return false;
    const bool sem_ini = v.idade_ini.is_null(), sem_fim = v.idade_fim.is_null();
    if (sem_ini && sem_fim) return true;
    // A row for both sexes that has only one age bound never applies. A sex-specific row with one
    // bound reads the missing bound as 0.
    if (ambos && (sem_ini || sem_fim)) return false;
    const int64_t ini = sem_ini ? 0 : v.idade_ini.as_int();
    const int64_t fim = sem_fim ? 0 : v.idade_fim.as_int();
    const std::string tipo = apara(texto(v.tipo_idade));
    auto entre = [&](int64_t x) { return ini <= x && x <= fim; };
    // A blank TIPO_IDADE means years. For example, bounds 1 to 12 with tipo "M" apply to a patient
    // of 12 months but not of 13.
    if ((tipo.empty() || tipo == "A") && entre(idade.anos)) return true;
    if (tipo == "M" && entre(idade.meses)) return true;
    if (tipo == "D" && entre(idade.dias)) return true;
    return false;
}

namespace {

bool sexo_ambos(const Value& sexo) {
    const std::string s = apara(texto(sexo));
    return s.empty() || s == "A";
}

/// Two rows of the same slot: sex and both bounds match, an empty one matching anything.
bool mesma_faixa(const ValorNormal& a, const ValorNormal& b) {
    if (!sexo_ambos(a.sexo) && !sexo_ambos(b.sexo) && apara(texto(a.sexo)) != apara(texto(b.sexo))) return false;
    // A null bound on either side matches any value, so a row without limits shares a slot with
    // every row.
    auto limite = [](const Value& x, const Value& y) { return x.is_null() || y.is_null() || x.as_int() == y.as_int(); };
    return limite(a.idade_ini, b.idade_ini) && limite(a.idade_fim, b.idade_fim);
}

bool com_faixa_de_idade(const ValorNormal& v) {
    return !v.idade_ini.is_null() || !v.idade_fim.is_null();
}

}  // namespace

std::vector<ValorNormal> ValoresEmVigor(const std::vector<ValorNormal>& vs) {
    std::vector<ValorNormal> out;
    for (size_t i = 0; i < vs.size(); ++i) {
        const ValorNormal& v = vs[i];
        bool substituida = false;
        for (size_t j = 0; j < vs.size() && !substituida; ++j) {
            const ValorNormal& h = vs[j];
            // Only rows with a replacement date can displace another row. Current rows (null DATA)
            // never displace anything.
            if (j == i || h.data.is_null() || !mesma_faixa(v, h)) continue;
            if (v.data.is_null()) {
                substituida = true;  // a current row replaced after the date: the older one was in force
            } else {
                // Of two versions replaced after the date, the earlier replacement was in force.
                const int64_t dv = v.data.as_date().to_days(), dh = h.data.as_date().to_days();
                // For example, versions of one slot replaced on days 10 and 5 keep the day-5 row.
                // On equal days the earlier row in the list wins.
                substituida = dh < dv || (dh == dv && j < i);
            }
        }
        if (!substituida) out.push_back(v);
    }
    return out;
}

std::string TextoValoresNormais(const std::vector<ValorNormal>& vs, const std::string& sexo, const IdadeLaudo& idade,
                                bool recem_nascido) {
    std::vector<const ValorNormal*> aplicam;
    bool por_idade = false;
    for (const ValorNormal& v : vs) {
        // A newborn uses only rows valid for both sexes.
        if (recem_nascido && !sexo_ambos(v.sexo)) continue;
        if (!ValorNormalAplica(v, sexo, idade)) continue;
        aplicam.push_back(&v);
        por_idade = por_idade || com_faixa_de_idade(v);
    }
    std::string out;
    bool primeiro = true;
    for (const ValorNormal* v : aplicam) {
        // When any applicable row has an age range, rows without one are dropped, so generic
        // values do not repeat the age-specific line.
        if (por_idade && !com_faixa_de_idade(*v)) continue;
        if (!primeiro) out += '\r';
        out += v->texto;
        primeiro = false;
    }
    return out;
}

bool ValoresTrazemUnidade(const std::string& valores, const std::string& unidade) {
    const std::string u = apara(unidade);
    // Gives false when either the unit or the values text is blank. Otherwise it gives true only
    // when every non-blank line holds the unit as a separate token.
    if (u.empty() || apara(valores).empty()) return false;
    auto separa = [](char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == ';' || c == '.'; };
    size_t ini = 0;
    while (ini <= valores.size()) {
        size_t fim = valores.find('\r', ini);
        if (fim == std::string::npos) fim = valores.size();
        const std::string linha = valores.substr(ini, fim - ini);
        bool tem = false;
        for (size_t p = linha.find(u); p != std::string::npos && !tem; p = linha.find(u, p + 1)) {
            const size_t depois = p + u.size();
            // The match must be bounded by the line's ends or by one of the separators. So "mg" in
            // "5 mg)" counts, but in "5 mgs" it does not.
            tem = (p == 0 || separa(linha[p - 1])) && (depois == linha.size() || separa(linha[depois]));
        }
        if (!tem && !apara(linha).empty()) return false;
        if (fim == valores.size()) break;
        ini = fim + 1;
    }
    return true;
}

std::string TextoResultadosAnteriores(const std::vector<ResultadoAnterior>& rs) {
    if (rs.empty()) return {};
    std::string out = "Resultado Anterior:";
    for (const ResultadoAnterior& r : rs)
        out += "  " + format_date(r.data, "dd/mm/yy") + " (" + r.resultado + r.destaque + ")";
    return out;
}

TextoResultado CalculaResultado(const Value& de_resultado, const Value& de_resultado2, const Value& destacar) {
    TextoResultado t;
    const std::string r1 = texto(de_resultado);
    t.resultado = destacar.is_null() ? r1 : r1 + texto(destacar);
    const std::string r2 = texto(de_resultado2);
    // With a second result, that value becomes the main one and the first moves to resultado2 with
    // "%" appended. For example, r1 "45" and r2 "3.2" give "3.2" and "45%"; the highlight is
    // dropped.
    if (!apara(r2).empty()) {
        t.resultado2 = apara(r1).empty() ? r1 : r1 + "%";
        t.mostra_resultado2 = true;
        t.resultado = r2;
    }
    return t;
}

DadosLaudo ColetaLaudo(Tdm& dm, int64_t unidade, const std::string& nr, bool somente_liberados) {
    DadosLaudo d;
    Params p;
    p.set("CD_UNIDADE", unidade);
    p.set("NR_REQUI", nr);
    p.set("TODOS", "N");
    p.set("GRUPO", 0);
    p.set("TODOS_GRUPOS", "S");
    d.itens = dm.AbreSQLDados(sql_resultados(somente_liberados), p);

    Params pc;
    pc.set("CD_UNIDADE", unidade);
    pc.set("NR_REQUI", nr);
    d.cabecalho = dm.AbreSQLDados(TEx_requisicao::Get_SQL(4), pc);
    // Without result rows or a header, both packets are returned as read, with no reference values
    // or previous results filled in.
    if (d.itens.linhas.empty() || d.cabecalho.linhas.empty()) return d;

    const Row& cab = d.cabecalho.linhas.front();
    const Value nascimento = valor(d.cabecalho, cab, "DATANASCIMENTO");
    const Value dt_requer = valor(d.cabecalho, cab, "DT_REQUER");
    const std::string sexo = texto(valor(d.cabecalho, cab, "SEXO"));
    const bool recem_nascido = texto(valor(d.cabecalho, cab, "FLG_RN")) == "S";
    const IdadeLaudo idade = CalculaIdadeLaudo(nascimento, dt_requer);
    // Only the date part of the request time is passed, so the reference-value and
    // previous-results queries compare whole days.
    const Value data = dt_requer.is_null() ? Value{} : Value(dt_requer.as_date());

    const size_t c_exame = coluna(d.itens, "CD_EXAME");
    const size_t c_normais = coluna(d.itens, "VALORES_NORMAIS");
    const size_t c_anteriores = coluna(d.itens, "RESULTADOS_ANTERIORES");
    const size_t c_impresulant = coluna(d.itens, "FLAG_IMPRESULANT");
    const std::string sql_normais = TEx_val_normais::Get_SQL(5);
    for (Row& r : d.itens.linhas) {
        const Value exame = c_exame < r.atual.size() ? r.atual[c_exame] : Value{};
        // Reference values in force on the request date.
        Params pv;
        pv.set("CD_EXAME", exame);
        pv.set("DATA", data);
        const DataPacket vals = dm.AbreSQLDados(sql_normais, pv);
        std::vector<ValorNormal> vs;
        vs.reserve(vals.linhas.size());
        for (const Row& v : vals.linhas)
            vs.push_back({texto(valor(vals, v, "DE_VAL_NORMAL")), valor(vals, v, "SEXO"), valor(vals, v, "IDADE_INI"),
                          valor(vals, v, "IDADE_FIM"), valor(vals, v, "TIPO_IDADE"), valor(vals, v, "DATA")});
        // The reference values are cut to 200 characters to fit the column. An empty text stores
        // null rather than "".
        if (c_normais < r.atual.size()) {
            const std::string t = TextoValoresNormais(ValoresEmVigor(vs), sexo, idade, recem_nascido);
            r.atual[c_normais] = t.empty() ? Value{} : Value(corta(t, 200));
        }
        // Previous results, when the exam prints them. A newborn's request has none: other
        // requests under the same register are the mother's (or another child's).
        const bool imprime_anteriores =
            c_impresulant < r.atual.size() && texto(r.atual[c_impresulant]) == "S" && !recem_nascido;
        if (imprime_anteriores && c_anteriores < r.atual.size()) {
            Params pa;
            pa.set("UNIDADE", unidade);
            pa.set("PACIENTE", valor(d.cabecalho, cab, "NMATRICULA"));
            pa.set("REQUISICAO", nr);
            pa.set("EXAME", exame);
            pa.set("DATA", data);
            const DataPacket ant = dm.AbreSQLDados(kAnteriores, pa);
            std::vector<ResultadoAnterior> rs;
            for (const Row& a : ant.linhas)
                rs.push_back({valor(ant, a, "DT_REQUER").as_date(), texto(valor(ant, a, "DE_RESULTADO")),
                              texto(valor(ant, a, "FLAG_DESTACAR"))});
            const std::string t = TextoResultadosAnteriores(rs);
            // The previous-results text is cut to 300 characters. An empty text stores null.
            r.atual[c_anteriores] = t.empty() ? Value{} : Value(corta(t, 300));
        }
    }
    return d;
}

DataPacket CarregaAssinaturas(Tdm& dm, const Value& cd_prof) {
    DataPacket pk;
    // With no professional there is no signature to look up, so an empty packet is returned.
    if (cd_prof.is_null()) return pk;
    Params p;
    p.set("CD_PROF", cd_prof);
    // The professional filter is appended with AND, so the base query must already end in a WHERE
    // clause.
    pk = dm.AbreSQLDados(TDocumento_anexo::Get_SQL(8) + " AND DA.CD_PROF = :CD_PROF", p);
    const size_t c_id = coluna(pk, "ID_ANEXO"), c_img = coluna(pk, "ASSINATURA");
    for (Row& r : pk.linhas) {
        // Packets without the id or picture column are returned as read, with no images filled in.
        if (c_id >= r.atual.size() || c_img >= r.atual.size()) break;
        auto& f = dm.cdsGet_Foto;
        try {
            f.close();
            f.command_text = TAnexos::Get_SQL(2);
            f.params.clear();
            f.params.set("ID_ANEXO", r.atual[c_id]);
            f.open();
            if (!f.is_empty()) {
                f.first();
                // The ASSINATURA column gets the attachment's ANEXO value. Rows without a stored
                // attachment keep what the first query gave.
                r.atual[c_img] = f.field_by_name("ANEXO").value();
            }
            f.close();
        } catch (const std::exception& e) {
            f.close();
            registro::aviso("assinatura do profissional " + cd_prof.as_string() + ": banco de anexos indisponível (" +
                            e.what() + ")");
            // Once the attachments store fails, no further rows are tried. Rows already filled
            // keep their images.
            break;
        }
    }
    return pk;
}

}  // namespace ondaria
