#include "tenants/MirkUserRights.h"

#include "foundation/MirkStrings.h"

#include <memory>

void TMirkUserRight::Assign(const TPersistent* Source)
{
    const auto* source = dynamic_cast<const TMirkUserRight*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    FID = source->FID;
    FCaption = source->FCaption;
    FDesc = source->FDesc;
    FCategory = source->FCategory;
    FExecRight = source->FExecRight;
    FPasswordPossible = source->FPasswordPossible;
    FNewInVersion = source->FNewInVersion;
    FFromUserGroup = source->FFromUserGroup;
    FExecRightInherited = source->FExecRightInherited;
}

int TMirkUserRights::IndexOfID(const QString& ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->ID(), ID))
            return i;
    return -1;
}

void TMirkUserRights::Assign(const TMirkUserRights& Source)
{
    if (&Source == this)
        return;
    Clear();
    FCryptKey = Source.FCryptKey;
    for (const TMirkUserRight* right : Source) {
        auto copy = std::make_unique<TMirkUserRight>();
        copy->Assign(right);
        Add(copy.release());
    }
}
