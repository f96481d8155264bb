/*
 * Supplies the callbacks through which libtiff reads, writes and seeks on a QIODevice. The device
 * pointer travels as libtiff's client handle, and deviceOf() turns it back in each callback that
 * uses it. open() picks the write and seek callbacks by access and shares the rest.
 */
#include "imageio/TiffDeviceClient.h"

#include <QIODevice>

#include <algorithm>

namespace TiffDeviceClient {

namespace {

QIODevice* deviceOf(thandle_t handle)
{
    return static_cast<QIODevice*>(handle);
}

tmsize_t readDevice(thandle_t handle, void* buffer, tmsize_t size)
{
    const qint64 read = deviceOf(handle)->read(static_cast<char*>(buffer), size);
    // A device error becomes an empty read, which libtiff sees as too few bytes.
    return read < 0 ? 0 : tmsize_t(read);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

tmsize_t writeDevice(thandle_t handle, void* buffer, tmsize_t size)
{
    const char* data = static_cast<const char*>(buffer);
    tmsize_t written = 0;
    while (written < size) {
        const qint64 n = deviceOf(handle)->write(data + written, size - written);
        if (n <= 0)
            break;
        written += tmsize_t(n);
    }
    return written;
}

// Where offset from whence lands; negative when before the start.
qint64 positionOf(QIODevice* device, toff_t offset, int whence)
{
    // The cast restores negative relative offsets: -8 arrives as a huge unsigned number and
    // becomes -8 again.
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += device->pos();
    else if (whence == SEEK_END)
        position += device->size();
    return position;
}

toff_t seekWithin(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = deviceOf(handle);
    const qint64 position = positionOf(device, offset, whence);
    if (position < 0)
        return toff_t(-1);
    // The device stops at its end, yet libtiff is told the position it asked for, so the failure
    // shows at the next read instead of here.
    device->seek(std::min(position, device->size()));
    return toff_t(position);
}

toff_t seekDevice(thandle_t handle, toff_t offset, int whence)
{
    QIODevice* device = deviceOf(handle);
    const qint64 position = positionOf(device, offset, whence);
    // Writing needs the true outcome, so a seek the device refuses is reported as failed.
    return position >= 0 && device->seek(position) ? toff_t(position) : toff_t(-1);
}

int closeNothing(thandle_t)
{
    // Closing the TIFF handle must leave the caller's device open.
    return 0;
}

toff_t deviceSize(thandle_t handle)
{
    return toff_t(deviceOf(handle)->size());
}

int mapNothing(thandle_t, void**, toff_t*)
{
    // 0 means that no mapping is available, so libtiff uses the read callback.
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t)
{
}

} // namespace

TIFF* open(QIODevice* device, Access access, const char* name, const char* mode,
           TIFFOpenOptions* options)
{
    const bool writing = access == Access::Writing;
    return TIFFClientOpenExt(name, mode, device, readDevice, writing ? writeDevice : writeNothing,
                             writing ? seekDevice : seekWithin, closeNothing, deviceSize,
                             mapNothing, unmapNothing, options);
}

} // namespace TiffDeviceClient
