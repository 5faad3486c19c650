#pragma once
// SQL texts on the database's system tables.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// No table of the system: texts that read RDB$DATABASE (the one-row system table) and the
/// primary-key metadata.
///
/// Variants of Get_SQL:
///   0, 9  the system row
///   10    the server's current date, time and timestamp
///   11    number of primary-key columns of a table (:TABELA)
///   12    names of the primary-key columns of a table (:TABELA)
///   13    an empty row with the columns of the vaccination-card cells
class TRdbdatabase : public TClasse_Base {
public:
    static constexpr const char* Tabela = "";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
