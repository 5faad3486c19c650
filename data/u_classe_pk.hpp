#pragma once
// Key counters.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// PK: one counter per name (TABELA, upper case, up to 30 characters) holding the last key given
/// out (ID, may be null).
///
/// Variants of Get_SQL:
///   0, 9  every counter (base)
///   1     empty set for inserting
///   2     one counter by :TABELA
///   3     the last key of a counter (:TABELA)
///   Any other number gives an empty text; the key generator's writes are the SQL_ constants.
class TPk : public TClasse_Base {
public:
    static constexpr const char* Tabela = "PK";
    /// Starts a counter whose ID is null (:TABELA); changes no row when another session started it first.
    static constexpr const char* SQL_IniciaContador = "UPDATE PK SET ID = 1 WHERE TABELA = :TABELA   AND ID IS NULL";
    /// Moves a counter from :ID to :ID_NOVO; changes no row when another session moved it first.
    static constexpr const char* SQL_AvancaContador =
        "UPDATE PK SET ID = :ID_NOVO WHERE TABELA = :TABELA   AND ID = :ID";
    /// Creates a counter (:TABELA) at :ID.
    static constexpr const char* SQL_CriaContador = "INSERT INTO PK (TABELA, ID) VALUES (:TABELA,:ID)";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
