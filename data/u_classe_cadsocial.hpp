#pragma once
// The patient register.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// CADSOCIAL: the patient register (NMATRICULA is the register number).
///
/// Variants of Get_SQL:
///   0, 9  the register with municipality name and state (base)
///   1     empty set for inserting
///   2     one patient by :NMATRICULA
///   3     identification by health card (:NCARTAO)
///   4     identification by health card and birth date (:NCARTAO, :DATANASCIMENTO)
///   5     a patient's birth date (:NMATRICULA)
///   6     takes the patient's row lock until the transaction ends (:NMATRICULA); the saves
///         of one citizen's bookings queue on it
class TCadsocial : public TClasse_Base {
public:
    static constexpr const char* Tabela = "CADSOCIAL";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
