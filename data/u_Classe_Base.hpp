#pragma once
// The entity classes: one per table, never instantiated. Each knows the SQL texts that read its
// table (numbered by variant), how its columns are presented in a client dataset and which of
// them a write may touch. TClasse_Base holds what they share.

#include <functional>
#include <span>
#include <string>

#include "data/u_UniClientDataSet.hpp"

namespace ondaria {

/// "A class" as a value: what providers and screens need to work on any entity class.
struct ClasseEntidade {
    const char* tabela;  // empty for a class that reads no table of the system
    std::string (*Get_SQL)(int TipoSQL);
    void (*SetFieldsProperties)(TUniClientDataSet& CDS);
    void (*SetFieldProperty)(TUniClientDataSet& CDS, const std::string& strFieldName,
                             const std::string& strLookupField);
    void (*SetProviderFlags)(TUniClientDataSet& sqlDS);
};

/// The ClasseEntidade of an entity class T.
template <class T>
const ClasseEntidade& classe() {
    static const ClasseEntidade c{T::Tabela, &T::Get_SQL, &T::SetFieldsProperties, &T::SetFieldProperty,
                                  &T::SetProviderFlags};
    return c;
}

/// Presentation and validation of one column, as SetFieldProperty applies it.
struct RegraCampo {
    const char* nome;
    const char* rotulo;
    const char* mascara = "";
    const char* restricao = "";  // custom constraint, e.g. "VALUE IS NOT NULL"
    const char* msg_restricao = "";
    bool obrigatorio = false;
    int tamanho = 0;          // 0 keeps the size the field came with
    const char* padrao = "";  // default expression
};

/// Runs a SELECT with bound parameters and gives its rows; lets ValidaCampo work on any connection.
using ExecutaConsulta = std::function<DataPacket(const std::string& sql, const Params& params)>;

/// What a look-up check asks of the screen.
struct ResultadoValidaCampo {
    bool valido = true;
    bool foco = false;  // the checked field should receive the input focus
};

class TClasse_Base {
public:
    /// Makes every data field of the dataset persistent (fields that already are stay as they are).
    static void AddFields(TUniClientDataSet& CDS);
    /// Adds a calculated field unless one of that name exists. Type codes: 1 string, 3 integer,
    /// 5 Boolean, 6 float, 8 BCD, 11 date-time.
    static void AddFieldsCalculated(TUniClientDataSet& CDS, const std::string& FieldName, int FieldType, int Size);
    /// Adds an active aggregate field unless one of that name exists, and turns aggregates on.
    static void AddFieldsAggregates(TUniClientDataSet& CDS, const std::string& FieldName, const std::string& Expressao,
                                    const std::string& Mascara, bool ValorMonetario, int Precision);
    /// Display format and currency flag of a float, BCD or currency field; other types are left alone.
    static void AddDisplayFormat(TUniClientDataSet& CDS, const std::string& FieldName, const std::string& Mask,
                                 bool Currency);
    /// " WHERE" for an empty filter, otherwise the filter followed by " AND".
    static std::string FiltroSQL(const std::string& SQL);
    /// Checks Campo's value against Tabela and copies the looked-up column(s) into Campo_Recebe.
    /// Campo_PK, Campo_Lookup and Campo_Recebe may be comma-separated lists; Tipo_PK has one letter
    /// per key column ("I" binds an integer, any other letter a text).
    static ResultadoValidaCampo ValidaCampo(const std::string& Tabela, const std::string& Campo_PK,
                                            const std::string& Campo_Lookup, const std::string& Campo_Recebe,
                                            const std::string& MsgErro, const std::string& Tipo_PK, Field& Campo,
                                            const ExecutaConsulta& executa, const std::string& Grid = "N");
    /// Shows Msg with the error icon.
    static void Tratar_Erro(const std::string& Msg);
    /// Rebuilds a report data pipeline's field list from its dataset: one entry per field of the
    /// dataset, in order, with its name, label, type, size and display format. A pipeline without
    /// a dataset ends up with no fields.
    template <class Pipeline>
    static void AddFields_DBPipeline(Pipeline& DBPipe) {
        DBPipe.Fields.clear();
        if (!DBPipe.DataSource) return;
        for (const auto& f : DBPipe.DataSource->fields()) {
            auto& c = DBPipe.Fields.emplace_back();
            c.FieldName = f->name();
            c.FieldAlias = f->display_label.empty() ? f->name() : f->display_label;
            c.DataType = f->type();
            c.FieldLength = f->size();
            c.DisplayFormat = f->display_format;
        }
    }

protected:
    /// SetFieldsProperties of a class: SetFieldProperty for every data field, by its upper-case name.
    static void PropriedadesDeCada(TUniClientDataSet& CDS,
                                   void (*SetFieldProperty)(TUniClientDataSet&, const std::string&,
                                                            const std::string&));
    /// Applies the first rule whose column name equals strLookupField (exact case) to strFieldName.
    static void AplicaRegra(TUniClientDataSet& CDS, const std::string& strFieldName, const std::string& strLookupField,
                            std::span<const RegraCampo> regras);
    /// Every field written; key columns also locate the row; joined columns not written at all.
    static void AplicaFlags(TUniClientDataSet& sqlDS, std::span<const char* const> chaves,
                            std::span<const char* const> sem_flags);
};

}  // namespace ondaria
