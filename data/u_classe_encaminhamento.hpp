#pragma once
// Referral guides.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// ENCAMINHAMENTO: referral guides (ID_GUIA_ENCA) of a citizen to a destination place.
///
/// Variants of Get_SQL:
///   0, 9  the guide list with patient, unit, kind, status and destination data (base)
///   1     empty set for inserting
///   2     one guide of the list by :ID_GUIA_ENCA
///   3     a citizen's guides (:NMATRICULA), one row per guide, newest first
///   4     a guide by web key and birth date (:ID_GUIA_ENCA, :DATANASCIMENTO), one row
///   5     a guide by web key and health card (:ID_GUIA_ENCA, :NCARTAO), one row
///   6     the guide document's data (:ID_GUIA_ENCA)
class TEncaminhamento : public TClasse_Base {
public:
    static constexpr const char* Tabela = "ENCAMINHAMENTO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
