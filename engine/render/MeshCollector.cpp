/*
 * Cuts each batch's pending records into groups of at most max_instances, uploads every group as
 * vertex-shader constants and has the derived class draw it. setMaxInstances fixes that group
 * size, which replicateBuffers also uses for the number of mesh copies.
 */
#include "engine/render/MeshCollector.h"

#include "engine/app/RenderContext.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

// Only reports: the caller decides whether to stop, and setMaxInstances carries on.
bool MeshCollector::checkOrder(bool condition, const char* expression) const
{
    if (!condition)
        logWarning("MeshCollector: assertion '%s' failed", expression);
    return condition;
}

void MeshCollector::setFirstConstantIndex(int firstRegister)
{
    if (checkOrder(max_instances == -1, "max_instances == -1 && \"Se ha intentado cambiar el primer indice de constantes de "
                                        "instancia despues de inicializar la clase!\""))
        firstConstant = firstRegister;
}

void MeshCollector::setMaxInstances(int requested, int batches)
{
    setMaxInstances(requested, batches, CShaderManager::getMaxVertexShaderConstants());
}

void MeshCollector::setMaxInstances(int requested, int batches, int constants)
{
    const int registers = std::max(getRegistersPerInstance(), 1);
    // With 256 constants, first register 16 and 2 registers each, at most 120 fit. The floor of 0
    // keeps -1 free to mean not yet set.
    max_instances = std::max(0, std::min(requested, (constants - firstConstant) / registers));
    std::vector<TInstanceRecord>& pending = getInstanceList(0);
    checkOrder(pending.empty(), "instances.empty( )");
    pending.reserve(size_t(max_instances));
    batchCount = batches;
}

int MeshCollector::render(TRenderContext& context)
{
    int total = 0;
    const int registers = std::max(getRegistersPerInstance(), 1);
    for (int batch = 0; batch < batchCount; ++batch) {
        std::vector<TInstanceRecord>& list = getInstanceList(batch);
        const int records = int(list.size());
        total += records;
        if (records == 0 || max_instances <= 0)
            continue;
        beginBatch(context, batch);
        // A record fills two registers, so 6 records at 4 registers each make 3 instances.
        int left = records * 2 / registers;
        const float* next = list.front().values;
        while (left > 0) {
            const int count = std::min(left, max_instances);
            if (context.device)
                context.device->SetVertexShaderConstantF(UINT(firstConstant), next, UINT(count * registers));
            drawInstances(context, count, batch);
            left -= count;
            next += count * registers * 4;
        }
        endBatch(context, batch);
    }
    // Cleared after the last batch, because batches may share one list.
    clear();
    return total;
}
