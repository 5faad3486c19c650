/*
 * Generates repeatable sample data. A splitmix64 mixer whose state starts from the seed drives
 * each random choice. cns_valido builds 15-digit card numbers whose weighted digit sum is a
 * multiple of 11. The two seeders insert citizens and products through prepared statements. Each
 * seeder keeps its own mixer state and commits a transaction every 20000 rows, then once more at
 * the end.
 */
#include "db/semeadura.hpp"

#include <array>
#include <cstdio>

namespace ondaria {

namespace {

// splitmix64: small, fast and the same everywhere.
uint64_t mistura(uint64_t& s) {
    // The state moves by a fixed step on each call, so the caller's variable carries the sequence
    // and each call yields a new value.
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The mother's name draws only from the first 12 of these given names.
constexpr std::array<const char*, 24> kNomes = {"ANA",      "MARIA",  "JOSÉ",    "JOÃO",      "ANTÔNIO",   "FRANCISCA",
                                                "CARLOS",   "PAULO",  "LUCAS",   "JÚLIA",     "BEATRIZ",   "PEDRO",
                                                "LUÍSA",    "RAFAEL", "MÁRCIA",  "SEBASTIÃO", "HELENA",    "CÉLIA",
                                                "VINÍCIUS", "TÂNIA",  "GABRIEL", "CONCEIÇÃO", "ROSÂNGELA", "OTÁVIO"};
constexpr std::array<const char*, 16> kSobrenomes = {
    "SILVA", "SANTOS",  "OLIVEIRA", "SOUZA",  "PEREIRA", "LIMA",  "CARVALHO", "FERREIRA",
    "GOMES", "RIBEIRO", "ALMEIDA",  "ARAÚJO", "BARBOSA", "ROCHA", "DIAS",     "CONCEIÇÃO"};

}  // namespace

std::string cns_valido(uint64_t semente) {
    uint64_t s = semente;
    for (;;) {
        std::string d = "7";
        // Fourteen digits: a leading 7, then 13 drawn digits. The weights run from 15 down to 2.
        for (int i = 0; i < 13; ++i) d += static_cast<char>('0' + mistura(s) % 10);
        int soma = 0;
        for (int i = 0; i < 14; ++i) soma += (d[i] - '0') * (15 - i);
        // The check digit, weighted 1, makes the total a multiple of 11. A soma of 102 gives 102 %
        // 11 = 3, so the digit is 11 - 3 = 8, and 102 + 8 = 110. A soma of 100 gives 1, then 10,
        // which is redrawn.
        int ultimo = (11 - soma % 11) % 11;
        // s has already advanced, so the next pass draws different digits.
        if (ultimo == 10) continue;  // no single digit closes the sum: draw again
        d += static_cast<char>('0' + ultimo);
        return d;
    }
}

void semeia_pacientes(fb::Attachment& att, int64_t primeiro, int64_t quantos, uint64_t semente) {
    auto& st = att.prepare(
        "INSERT INTO CADSOCIAL (NMATRICULA, NOME, DATANASCIMENTO, SEXO, NCARTAO, CPF, CELULAR, MAE, CD_MUNICIPIO, "
        "ATIVO) "
        "VALUES (:NMATRICULA, :NOME, :DATANASCIMENTO, :SEXO, :NCARTAO, :CPF, :CELULAR, :MAE, :CD_MUNICIPIO, 'S')");
    uint64_t s = semente * 1000003ull;
    // A unique_ptr lets a committed transaction be swapped for a fresh one inside the loop.
    auto tr = std::make_unique<fb::Transaction>(att);
    for (int64_t i = 0; i < quantos; ++i) {
        int64_t mat = primeiro + i;
        std::string nome = std::string(kNomes[mistura(s) % kNomes.size()]) + " " +
                           kSobrenomes[mistura(s) % kSobrenomes.size()] + " " +
                           kSobrenomes[mistura(s) % kSobrenomes.size()];
        std::string mae = std::string(kNomes[mistura(s) % 12]) + " " + kSobrenomes[mistura(s) % kSobrenomes.size()];
        Date nasc = Date::from_days(-18000 + static_cast<int64_t>(mistura(s) % 27000));  // 1920..1993
        char cpf[20], cel[20];
        // The digits are drawn freely; only the punctuation is fixed. The 14 characters plus the
        // terminator fit in 20 bytes, as do the phone's 14.
        std::snprintf(cpf, sizeof cpf, "%03d.%03d.%03d-%02d", static_cast<int>(mistura(s) % 1000),
                      static_cast<int>(mistura(s) % 1000), static_cast<int>(mistura(s) % 1000),
                      static_cast<int>(mistura(s) % 100));
        std::snprintf(cel, sizeof cel, "(11)9%04d-%04d", static_cast<int>(mistura(s) % 10000),
                      static_cast<int>(mistura(s) % 10000));
        // Register 150 gets neither CPF nor phone, 9 gets a phone only, and 10 gets both. A
        // multiple of 50 overrides a multiple of 3.
        bool sem_nada = mat % 50 == 0;
        bool so_celular = !sem_nada && mat % 3 == 0;
        st.bind("NMATRICULA", mat);
        st.bind("NOME", nome);
        st.bind("DATANASCIMENTO", DateTime{nasc, {}});
        st.bind("SEXO", (mistura(s) & 1) ? "F" : "M");
        // The card comes from the seed and the register number alone, not from s. So a citizen's
        // card does not depend on how many rows came before it in the run.
        st.bind("NCARTAO", cns_valido(semente * 7919 + static_cast<uint64_t>(mat)));
        st.bind("CPF", sem_nada || so_celular ? Value{} : Value(cpf));
        st.bind("CELULAR", sem_nada ? Value{} : Value(cel));
        st.bind("MAE", mae);
        st.bind("CD_MUNICIPIO", 3550308);
        st.execute(*tr);
        // i + 1 counts the rows already written, so the first commit follows row 20000. No
        // transaction grows past that many rows.
        if ((i + 1) % 20000 == 0) {
            tr->commit();
            tr = std::make_unique<fb::Transaction>(att);
        }
    }
    // Commits the remaining rows. With quantos 0 it commits an empty transaction.
    tr->commit();
}

void semeia_produtos(fb::Attachment& att, int64_t primeiro, int64_t quantos, uint64_t semente) {
    static constexpr const char* kBases[] = {
        "DIPIRONA", "PARACETAMOL", "AMOXICILINA", "LOSARTANA", "METFORMINA", "OMEPRAZOL", "SINVASTATINA", "SALBUTAMOL",
        "INSULINA", "CAPTOPRIL",   "SERINGA",     "AGULHA",    "GAZE",       "LUVA",      "ESPARADRAPO",  "ÁLCOOL 70%"};
    static constexpr const char* kFormas[] = {"COMPRIMIDO", "CÁPSULA", "SOLUÇÃO ORAL", "FRASCO", "AMPOLA", "PACOTE"};
    auto& prod = att.prepare(
        "INSERT INTO CADEST (CADPRO, ID, DISC1, UNID1, FLG_ATIVO, TIPOPRO, FLG_ONDARIA) "
        "VALUES (:CADPRO, :ID, :DISC1, 'UN', 'T', 'ME', NULL)");
    auto& est =
        att.prepare("INSERT INTO ESTOQUE (CD_UNIDADE, CADPRO, QUAN2, QUAN3, VATO3) VALUES (:U, :CADPRO, :Q, :Q, :V)");
    auto& lote = att.prepare(
        "INSERT INTO LOTE_UNIDADE (CD_UNIDADE, CADPRO, LOTE, VALIDADE, ESTOQUE) VALUES (:U, :CADPRO, :L, :D, :Q)");
    uint64_t s = semente * 2654435761ull;
    auto tr = std::make_unique<fb::Transaction>(att);
    for (int64_t i = 0; i < quantos; ++i) {
        const int64_t n = primeiro + i;
        char cadpro[16], nome[128], lt[24];
        // n = 1234567 gives 901.234.567. Only the last eight digits of n appear, so n and n +
        // 100000000 share a code.
        std::snprintf(cadpro, sizeof cadpro, "9%02d.%03d.%03d", static_cast<int>(n / 1000000 % 100),
                      static_cast<int>(n / 1000 % 1000), static_cast<int>(n % 1000));
        // The trailing n keeps every name distinct. The dose runs from 5 to 999.
        std::snprintf(nome, sizeof nome, "%s %d MG %s %lld", kBases[mistura(s) % std::size(kBases)],
                      static_cast<int>(5 + mistura(s) % 995), kFormas[mistura(s) % std::size(kFormas)],
                      static_cast<long long>(n));
        std::snprintf(lt, sizeof lt, "L%lld", static_cast<long long>(n));
        const int unidade = static_cast<int>(1 + mistura(s) % 8);
        // The quantity runs from 1 to 5000. The same value goes into both quantity columns, and
        // the stock value VATO3 is 35% of it.
        const double q = static_cast<double>(1 + mistura(s) % 5000);
        prod.bind("CADPRO", cadpro);
        prod.bind("ID", n);
        prod.bind("DISC1", nome);
        prod.execute(*tr);
        est.bind("U", unidade);
        est.bind("CADPRO", cadpro);
        est.bind("Q", q);
        est.bind("V", q * 0.35);
        est.execute(*tr);
        lote.bind("U", unidade);
        lote.bind("CADPRO", cadpro);
        lote.bind("L", lt);
        // Expiry falls 30 to 929 days after today, so this column differs between runs made on
        // different days.
        lote.bind("D", Date::from_days(Date::today().to_days() + 30 + static_cast<int64_t>(mistura(s) % 900)));
        lote.bind("Q", q);
        lote.execute(*tr);
        // Same batching as for citizens. The three inserts of a product always share one
        // transaction.
        if ((i + 1) % 20000 == 0) {
            tr->commit();
            tr = std::make_unique<fb::Transaction>(att);
        }
    }
    tr->commit();
}

}  // namespace ondaria
